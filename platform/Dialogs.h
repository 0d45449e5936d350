#pragma once
// Message boxes and questions. Every box of the programs goes through ShowMessage, so
// tests can answer them (SetMessageHandler) and no test waits for a person.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace corvane {

enum class MsgType { Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, RetryNo };
// Results carry the classic numeric values.
enum MsgResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct MessageRequest {
    QString text;
    QString caption;
    MsgType type = MsgType::Information;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = mrOk;
    QWidget *parent = nullptr;
};

using MessageHandler = std::function<MsgResult(const MessageRequest &)>;

// Installs a handler (tests); nullptr restores the interactive one.
void SetMessageHandler(MessageHandler handler);

MsgResult ShowMessage(const MessageRequest &request);

// Shorthands.
void ShowInfo(const QString &text, const QString &caption = QString());
void ShowWarning(const QString &text, const QString &caption = QString());
void ShowError(const QString &text, const QString &caption = QString());
// Yes/No question; `defaultYes` chooses the default button.
bool AskYesNo(const QString &text, const QString &caption = QString(), bool defaultYes = true);

// Input box: a caption, a prompt and a prefilled text. The answer is the text typed, or
// nothing when the operator cancels.
struct InputRequest {
    QString caption;
    QString prompt;
    QString text;
    QWidget *parent = nullptr;
};
using InputHandler = std::function<std::optional<QString>(const InputRequest &)>;
void SetInputHandler(InputHandler handler);  // tests; nullptr restores the interactive one
std::optional<QString> ShowInput(const InputRequest &request);

// Choice of a file to open; `filter` in the classic "Description|*.ext" form. The answer is
// the chosen path, empty when the operator cancels.
struct FileRequest {
    QString caption;
    QString filter;
    QString folder;
    QWidget *parent = nullptr;
};
using FileHandler = std::function<QString(const FileRequest &)>;
void SetFileHandler(FileHandler handler);  // tests; nullptr restores the interactive one
QString ChooseFileToOpen(const FileRequest &request);

}  // namespace corvane
