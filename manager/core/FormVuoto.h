#pragma once
// TFormVuoto: the blank page of the main window's form host, one panel with a tiled bevel.
#include <QWidget>

class QFrame;

namespace corvane::manager {

class TFormVuoto : public QWidget {
    Q_OBJECT
public:
    explicit TFormVuoto(QWidget *parent = nullptr);
    QFrame *Panel1 = nullptr;
};

}  // namespace corvane::manager
