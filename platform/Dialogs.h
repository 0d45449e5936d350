#pragma once
// Message boxes and questions. Every box of the programs goes through ShowMessage, so
// tests can answer them (SetMessageHandler) and no test waits for a person. None opens while a
// database call waits (db/WaitGate.h): a box that only tells is shown once the call returned.
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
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

// The interactive box is a dialog of the program's main window (platform/MenuDiSistema.h); a
// text taller than the screen shows the lines between its first and last in a list that scrolls.
MsgResult ShowMessage(const MessageRequest &request);

// The program's title: the caption of a box that gives none. Kept apart from Qt's display
// name, which the window system would append to every window's caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Shorthands.
void ShowInfo(const QString &text, const QString &caption = QString());
void ShowWarning(const QString &text, const QString &caption = QString());
void ShowError(const QString &text, const QString &caption = QString());
// Yes/No question; `defaultYes` chooses the default button.
bool AskYesNo(const QString &text, const QString &caption = QString(), bool defaultYes = true);

// Input boxes and file choices go through replaceable functions too (tests answer them).
struct InputRequest {
    QString caption;
    QString prompt;
    QString value;  // proposed text
    QWidget *parent = nullptr;
};
// Returns false when cancelled; else the typed text in `value`.
using InputHandler = std::function<bool(const InputRequest &, QString &value)>;
void SetInputHandler(InputHandler handler);
// Input box: `value` holds the proposal and, after OK, the typed text; false when cancelled
// (`value` unchanged).
bool InputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr);
// The same box as one request: the typed text, nothing when cancelled.
std::optional<QString> ShowInput(const InputRequest &request);

enum class FileChoice { Open, Save, Directory };
struct FileRequest {
    FileChoice kind = FileChoice::Open;
    QString caption;
    QString directory;  // start folder or proposed path
    QString filter;     // "Backup (*.bkp);;All files (*)", or the classic "Backup|*.bkp|All|*.*"
    QWidget *parent = nullptr;
};
// Returns the chosen path, empty when cancelled.
using FileHandler = std::function<QString(const FileRequest &)>;
void SetFileHandler(FileHandler handler);
QString ChooseFile(const FileRequest &request);

// Text of the standard button `which` (mrOk, mrCancel, mrYes, mrNo, ...) as Qt's dialog
// buttons show it in the language of Qt's installed translation.
QString StandardButtonText(MsgResult which);
// A dialog's own button that stands for `which` shows that text now and again after every
// language switch, as the buttons of message and input boxes do.
void FollowStandardButtonText(QAbstractButton *button, MsgResult which);

}  // namespace corvane
