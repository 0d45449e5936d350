#pragma once
// Translation tables: the visible texts of each form or module by key, in Italian, English
// and French, language files of ours that replace them, and a language switch that
// re-texts every open form at once.
//
// Language numbers are 1-based, as the "lingua" setting stores them: 1 Italiano,
// 2 English, 3 Français. A text left empty in a language shows the Italian one.
//
// Language file (UTF-8 text):
//     # comment
//     @languages<TAB>Italiano<TAB>English<TAB>Français
//     [TableName]
//     key<TAB>Italian text<TAB>English text<TAB>French text
// The "@languages" line names the columns that follow the key (any of the three, any
// order); without it they are Italiano, English, Français.
// In a text "\n" is a line break, "\t" a tab and "\\" a backslash; an empty column keeps the
// table's own text.
//
// A form's own texts live in the same format in "FormName.lang" beside it; the build compiles
// every such file of a library folder in as the resource ":/lang/FormName.lang" (no .qrc needed)
// and LangTable::AddFile reads it.
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane {

constexpr int kItaliano = 1;
constexpr int kEnglish = 2;
constexpr int kFrancais = 3;
constexpr int kMaxLanguages = 3;

// "Italiano", "English", "Français".
const QStringList &LanguageNames();

class LangDispatcher;

class LangTable {
public:
    // Registers with `dispatcher` (nullptr: the program's Lang()).
    explicit LangTable(QString name, LangDispatcher *dispatcher = nullptr);
    ~LangTable();
    LangTable(const LangTable &) = delete;
    LangTable &operator=(const LangTable &) = delete;

    const QString &Name() const { return name_; }
    LangDispatcher *Dispatcher() const { return dispatcher_; }

    // Adds or replaces the built-in texts of a key.
    void Add(const QString &key, const QString &italiano, const QString &english = QString(),
             const QString &francais = QString());
    // Adds the built-in texts of this table's section ("[Name]") of a file in the language
    // file format, usually a form's "FormName.lang" compiled in as a Qt resource. False with
    // `error` set when the file cannot be read, is malformed or has no such section.
    bool AddFile(const QString &path, QString *error = nullptr);
    bool Contains(const QString &key) const;
    QStringList Keys() const;  // in the order added

    // Text in the active language (or in `language`); the Italian text when that one is
    // empty; the key itself when the table does not know it.
    QString Text(const QString &key) const;
    QString Text(const QString &key, int language) const;

    // Main thread. Sets `property` of `object` ("text", "title", "windowTitle", "toolTip",
    // ...) to the key's text now and after every switch or file load, while it lives.
    void Bind(QObject *object, const char *property, const QString &key);
    // Calls `retext` after every switch or file load while `context` lives (texts made of
    // several keys, list items, grid headers).
    void OnRetext(QObject *context, std::function<void()> retext);

private:
    friend class LangDispatcher;
    QString name_;
    LangDispatcher *dispatcher_;
    QStringList order_;
    QHash<QString, QStringList> texts_;  // key -> text per language (index 0 = Italiano)
};

class LangDispatcher : public QObject {
    Q_OBJECT
public:
    // Offers the first `languageCount` languages of LanguageNames() for switching.
    explicit LangDispatcher(int languageCount = 2, QObject *parent = nullptr);
    ~LangDispatcher() override;

    QStringList Languages() const;
    int LanguageCount() const;
    void SetLanguageCount(int count);  // 1..3
    int Active() const;
    QString ActiveName() const;
    // Makes language `language` active and re-texts every bound object; false and no change
    // when it lies outside 1..LanguageCount().
    bool SetActive(int language);

    // Reads a language file; its texts replace the tables' own (also of tables created
    // later) and bound objects are re-texted. False with `error` set when the file cannot
    // be read or a line is malformed; nothing is applied then.
    bool LoadFile(const QString &path, QString *error = nullptr);
    // Writes every registered table with its current texts in all three languages.
    bool SaveFile(const QString &path, QString *error = nullptr) const;
    // Forgets the texts of loaded files.
    void ClearFileTexts();

    // First registered table of that name, or nullptr.
    LangTable *Table(const QString &name) const;

    // One key of a table with its text in each language (index 0 = Italiano) after the
    // replacements of loaded files; a text a language does not give is empty.
    struct Entry {
        QString table;
        QString key;
        QStringList texts;
    };
    // Every key of every registered table and of every loaded file.
    QList<Entry> Entries() const;

    // Called with the table's name and the key at every lookup of a key that neither the
    // table nor a loaded file knows (tests list the keys forms look up in vain); an empty
    // function removes it.
    void SetUnknownKeyHandler(std::function<void(const QString &table, const QString &key)> handler);

signals:
    void LanguageChanged(int language);

private:
    friend class LangTable;
    struct Binding {
        const LangTable *table;
        QPointer<QObject> object;
        QByteArray property;
        QString key;
    };
    struct Retext {
        const LangTable *table;
        QPointer<QObject> context;
        std::function<void()> fn;
    };

    QString Lookup(const LangTable &table, const QString &key, int language) const;
    void Register(LangTable *t);
    void Unregister(LangTable *t);
    void RetextAll();

    mutable QMutex mutex_;
    int count_;
    int active_ = kItaliano;
    QList<LangTable *> tables_;
    // table -> key -> text per language, from language files
    QHash<QString, QHash<QString, QStringList>> fileTexts_;
    QList<Binding> bindings_;
    QList<Retext> retexts_;
    std::function<void(const QString &, const QString &)> unknownKey_;
};

// The program's dispatcher, to which every form's table is linked.
LangDispatcher &Lang();

// Qt's own texts (standard buttons "Sì"/"Annulla", file dialogs, context menus) follow the
// active language of `dispatcher`: Qt's translation for it ("qtbase_it.qm" from Qt's
// translations folder) is installed now and again after every switch; English uses Qt's
// built-in texts. Call once on the main thread after the application object exists.
// False when the translation of the active language is not installed (Qt's English texts
// show then).
bool FollowQtTranslations(LangDispatcher &dispatcher = Lang());
// Installs Qt's translation for `language` in place of the one installed before; false
// when its file is missing. Main thread.
bool LoadQtTranslation(int language);

}  // namespace corvane
