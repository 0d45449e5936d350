/*
 * Finds texts by table and key in up to three languages, reads and writes them as tab-separated
 * files, and refreshes bound objects when the language changes. Each table registers with a
 * dispatcher; a lookup prefers texts loaded from files over those the table holds itself, and
 * falls back to Italian. Tables guard their own texts with the dispatcher's mutex and unregister
 * on destruction, so they have to go first. A language switch stores the number, refreshes
 * bindings and callbacks with the mutex released, and then emits LanguageChanged, which also
 * reloads Qt's translation once FollowQtTranslations has connected it.
 */
#include "platform/Lang.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QSaveFile>
#include <QSet>
#include <QVariant>
#include <algorithm>

namespace corvane {

namespace {

// Undoes Escape. An escaped backslash is consumed as a pair, so two backslashes and an n give one
// backslash and an n, not a line break. A backslash before any other character, or at the end,
// stays as it is.
QString Unescape(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[i + 1];
            if (n == QLatin1Char('n')) { out += QLatin1Char('\n'); ++i; continue; }
            if (n == QLatin1Char('t')) { out += QLatin1Char('\t'); ++i; continue; }
            if (n == QLatin1Char('\\')) { out += QLatin1Char('\\'); ++i; continue; }
        }
        out += c;
    }
    return out;
}

// Tabs separate the columns of a language file and line breaks its entries, so neither may appear
// raw in a text. Carriage returns are dropped, not escaped, so they do not survive saving and
// loading.
QString Escape(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) continue;
        else out += c;
    }
    return out;
}

// Fills up with empty texts, so that callers can index every language without checking the size. A
// longer list is returned unchanged.
QStringList Padded(QStringList l) {
    while (l.size() < kMaxLanguages) l.append(QString());
    return l;
}

}  // namespace

const QStringList &LanguageNames() {
    static const QStringList names{QStringLiteral("Italiano"), QStringLiteral("English"),
                                   QString::fromUtf8("Français")};
    return names;
}

// ---------------------------------------------------------------------------------------

LangTable::LangTable(QString name, LangDispatcher *dispatcher)
    : name_(std::move(name)), dispatcher_(dispatcher ? dispatcher : &Lang()) {
    // From here on the dispatcher holds a bare pointer to this table, which the destructor takes
    // back.
    dispatcher_->Register(this);
}

LangTable::~LangTable() { dispatcher_->Unregister(this); }

void LangTable::Add(const QString &key, const QString &italiano, const QString &english, const QString &francais) {
    QMutexLocker lock(&dispatcher_->mutex_);
    // Adding a key again replaces its texts but keeps its first place in the order.
    if (!texts_.contains(key)) order_.append(key);
    texts_.insert(key, QStringList{italiano, english, francais});
}

bool LangTable::Contains(const QString &key) const {
    QMutexLocker lock(&dispatcher_->mutex_);
    // A key known only from a loaded file counts too, although Keys() lists just the table's own.
    return texts_.contains(key) || dispatcher_->fileTexts_.value(name_).contains(key);
}

QStringList LangTable::Keys() const {
    QMutexLocker lock(&dispatcher_->mutex_);
    return order_;
}

QString LangTable::Text(const QString &key) const { return dispatcher_->Lookup(*this, key, dispatcher_->Active()); }

QString LangTable::Text(const QString &key, int language) const { return dispatcher_->Lookup(*this, key, language); }

void LangTable::Bind(QObject *object, const char *property, const QString &key) {
    if (!object || !property) return;
    // The text is set at once, before the mutex is taken, because Text() locks the same mutex. The
    // binding then serves later refreshes; it copies the property name and watches the object
    // through a QPointer, so a deleted object is skipped.
    object->setProperty(property, Text(key));
    QMutexLocker lock(&dispatcher_->mutex_);
    dispatcher_->bindings_.append({this, QPointer<QObject>(object), QByteArray(property), key});
}

// Unlike Bind, this does not run anything now: the callback first runs at the next refresh, so the
// caller sets the initial texts itself. The callback is no longer called once `context` is
// destroyed.
void LangTable::OnRetext(QObject *context, std::function<void()> retext) {
    if (!context || !retext) return;
    QMutexLocker lock(&dispatcher_->mutex_);
    dispatcher_->retexts_.append({this, QPointer<QObject>(context), std::move(retext)});
}

// ---------------------------------------------------------------------------------------

LangDispatcher::LangDispatcher(int languageCount, QObject *parent)
    : QObject(parent), count_(std::clamp(languageCount, 1, kMaxLanguages)) {}

void LangDispatcher::SetUnknownKeyHandler(std::function<void(const QString &, const QString &)> handler) {
    QMutexLocker lock(&mutex_);
    unknownKey_ = std::move(handler);
}

// Tables must not outlive their dispatcher.
LangDispatcher::~LangDispatcher() = default;

QStringList LangDispatcher::Languages() const { return LanguageNames().mid(0, LanguageCount()); }

int LangDispatcher::LanguageCount() const {
    QMutexLocker lock(&mutex_);
    return count_;
}

void LangDispatcher::SetLanguageCount(int count) {
    QMutexLocker lock(&mutex_);
    count_ = std::clamp(count, 1, kMaxLanguages);
}

int LangDispatcher::Active() const {
    QMutexLocker lock(&mutex_);
    return active_;
}

// Languages are numbered from 1, while the list of names starts at 0.
QString LangDispatcher::ActiveName() const { return LanguageNames().value(Active() - 1); }

// A number outside 1 to the language count changes nothing and returns false. Otherwise the
// refresh runs even if the language is already active, and receivers of LanguageChanged find the
// bound objects already updated.
bool LangDispatcher::SetActive(int language) {
    {
        QMutexLocker lock(&mutex_);
        if (language < 1 || language > count_) return false;
        active_ = language;
    }
    RetextAll();
    emit LanguageChanged(language);
    return true;
}

QString LangDispatcher::Lookup(const LangTable &table, const QString &key, int language) const {
    QMutexLocker lock(&mutex_);
    const auto fileIt = fileTexts_.constFind(table.name_);
    // Stays null when no loaded file has the key; an entry found here takes part in the choice
    // below language by language.
    const QStringList *file = nullptr;
    if (fileIt != fileTexts_.cend()) {
        const auto k = fileIt->constFind(key);
        if (k != fileIt->cend()) file = &*k;
    }
    const auto own = table.texts_.constFind(key);
    if (!file && own == table.texts_.cend()) {
        // The handler is copied and the mutex released before the call, so the handler may itself
        // use the dispatcher. The iterators must not be used after the unlock. The key itself
        // serves as the text.
        const auto unknown = unknownKey_;
        lock.unlock();
        if (unknown) unknown(table.name_, key);
        return key;
    }
    auto pick = [&](int lang) -> QString {
        const int i = lang - 1;
        // An empty file text counts as absent, so a file that translates only some languages
        // leaves the table's own texts visible for the others.
        if (file && i < file->size() && !file->at(i).isEmpty()) return file->at(i);
        if (own != table.texts_.cend() && i < own->size()) return own->at(i);
        return QString();
    };
    // Any number out of range is treated as Italian. If French is asked for and both sources have
    // it empty, the Italian text is returned; that may be empty too, and a known key never reports
    // itself as unknown.
    if (language < 1 || language > kMaxLanguages) language = kItaliano;
    QString t = pick(language);
    if (t.isEmpty() && language != kItaliano) t = pick(kItaliano);
    return t;
}

namespace {

struct TableTexts {
    QStringList order;                   // keys in file order
    QHash<QString, QStringList> texts;   // key -> text per language
};
using ReadTexts = QHash<QString, TableTexts>;  // by table name

// Reads a text in the language file format into `read`; false with `error` set on a
// malformed line.
bool ParseLanguageText(QString all, const QString &path, ReadTexts &read, QString *error) {
    // Records the reason and yields false, so each check can return it directly. Entries read
    // before the bad line stay in `read`, which is why the callers give it up on failure.
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // A byte order mark would otherwise become part of the first line and hide its leading '#',
    // '@' or '['.
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    // The order of columns that holds until an @languages line replaces it.
    QList<int> columns{kItaliano, kEnglish, kFrancais};
    QString table;
    bool haveTable = false;
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString where = QStringLiteral("%1:%2").arg(path).arg(n + 1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('@'))) {
            QStringList f = line.split(QLatin1Char('\t'));
            if (f.takeFirst() != QStringLiteral("@languages") || f.isEmpty())
                return fail(where + QStringLiteral(": unknown directive"));
            columns.clear();
            for (const QString &name : f) {
                // A name not in the list gives index -1 and so language 0, which is rejected along
                // with repeated names. "English" then "Italiano" gives columns 2, 1, and the first
                // text of a later entry goes to index 1.
                const int lang = int(LanguageNames().indexOf(name.trimmed())) + 1;
                if (lang < 1 || columns.contains(lang)) return fail(where + QStringLiteral(": unknown language ") + name);
                columns.append(lang);
            }
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.trimmed().endsWith(QLatin1Char(']'))) {
            const QString t = line.trimmed();
            table = t.mid(1, t.size() - 2).trimmed();
            if (table.isEmpty()) return fail(where + QStringLiteral(": empty table name"));
            haveTable = true;
            continue;
        }
        if (!haveTable) return fail(where + QStringLiteral(": entry outside a table"));
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString key = f[0].trimmed();
        if (key.isEmpty() || f.size() < 2) return fail(where + QStringLiteral(": expected key and texts"));
        // Fewer texts than languages are accepted; the remaining languages stay empty.
        if (f.size() - 1 > columns.size()) return fail(where + QStringLiteral(": more texts than languages"));
        // A table is created by its first entry, not by its header, and a header that occurs again
        // continues the same table.
        TableTexts &t = read[table];
        if (!t.texts.contains(key)) t.order.append(key);
        QStringList texts = Padded(t.texts.value(key));
        for (int c = 1; c < f.size(); ++c) {
            const QString text = Unescape(f[c]);
            // An empty column does not erase a text that an earlier line gave for the same key.
            if (!text.isEmpty()) texts[columns[c - 1] - 1] = text;
        }
        t.texts.insert(key, texts);
    }
    return true;
}

bool ReadLanguageFile(const QString &path, ReadTexts &read, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return ParseLanguageText(QString::fromUtf8(f.readAll()), path, read, error);
}

}  // namespace

bool LangTable::AddFile(const QString &path, QString *error) {
    ReadTexts read;
    if (!ReadLanguageFile(path, read, error)) return false;
    const auto t = read.constFind(name_);
    // A header without entries ends up here as well, since the parser created no table for it.
    if (t == read.cend()) {
        if (error) *error = QStringLiteral("%1: no table [%2]").arg(path, name_);
        return false;
    }
    // These become the table's own texts, so those from LoadFile still take precedence. Add
    // replaces all languages of a key: one that the file leaves empty becomes empty here. Bound
    // objects are not refreshed.
    for (const QString &key : t->order) {
        const QStringList &x = t->texts[key];
        Add(key, x[0], x[1], x[2]);
    }
    return true;
}

bool LangDispatcher::LoadFile(const QString &path, QString *error) {
    ReadTexts read;
    // The whole file is parsed before anything shared changes, so a malformed line leaves the
    // loaded texts as they were.
    if (!ReadLanguageFile(path, read, error)) return false;
    {
        QMutexLocker lock(&mutex_);
        for (auto t = read.cbegin(); t != read.cend(); ++t) {
            auto &dest = fileTexts_[t.key()];
            for (auto k = t->texts.cbegin(); k != t->texts.cend(); ++k) {
                // Merges language by language: if an earlier file gave Italian and English and
                // this one only English, the Italian text remains.
                QStringList merged = Padded(dest.value(k.key()));
                for (int i = 0; i < kMaxLanguages; ++i)
                    if (!k->at(i).isEmpty()) merged[i] = k->at(i);
                dest.insert(k.key(), merged);
            }
        }
    }
    // Runs after the block has released the mutex, because the refresh locks it again.
    // LanguageChanged is not emitted, as the language is the same.
    RetextAll();
    return true;
}

bool LangDispatcher::SaveFile(const QString &path, QString *error) const {
    QString out = QStringLiteral("# Corvane language file\n@languages");
    // All languages are named, whatever the current language count, because every entry below is
    // written with a column for each.
    for (const QString &n : LanguageNames()) out += QLatin1Char('\t') + n;
    out += QLatin1Char('\n');

    // Both lists run in step: names[i] belongs to tables[i] as long as i is below tables.size().
    // Names known only from loaded files follow after that.
    QStringList names;
    QList<const LangTable *> tables;
    {
        QMutexLocker lock(&mutex_);
        for (const LangTable *t : tables_)
            if (!names.contains(t->name_)) {
                names.append(t->name_);
                tables.append(t);
            }
        for (auto it = fileTexts_.cbegin(); it != fileTexts_.cend(); ++it)
            if (!names.contains(it.key())) names.append(it.key());
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        QStringList keys;
        QHash<QString, QStringList> texts;
        {
            QMutexLocker lock(&mutex_);
            const auto file = fileTexts_.value(name);
            if (i < tables.size()) {
                for (const QString &k : tables[i]->order_) {
                    keys.append(k);
                    texts.insert(k, Padded(tables[i]->texts_.value(k)));
                }
            }
            QStringList fileKeys = file.keys();
            // A hash has no fixed order; sorting gives the keys that only files know a stable
            // place after the table's own.
            fileKeys.sort();
            for (const QString &k : fileKeys) {
                if (!texts.contains(k)) keys.append(k);
                // Starts from the table's own texts and lets non-empty file texts replace them,
                // the same precedence as in Lookup.
                QStringList t = Padded(texts.value(k));
                const QStringList ft = Padded(file.value(k));
                for (int l = 0; l < kMaxLanguages; ++l)
                    if (!ft[l].isEmpty()) t[l] = ft[l];
                texts.insert(k, t);
            }
        }
        out += QStringLiteral("\n[%1]\n").arg(name);
        for (const QString &k : keys) {
            out += k;
            for (const QString &t : texts.value(k)) out += QLatin1Char('\t') + Escape(t);
            out += QLatin1Char('\n');
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the previous file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

void LangDispatcher::ClearFileTexts() {
    {
        QMutexLocker lock(&mutex_);
        fileTexts_.clear();
    }
    // Bound objects return to the tables' own texts; for keys that only files had, Lookup now
    // returns the key.
    RetextAll();
}

// Returns the first registered table of that name, or null; a name known only from a loaded file
// has no table object. The pointer stays owned by the table's creator.
LangTable *LangDispatcher::Table(const QString &name) const {
    QMutexLocker lock(&mutex_);
    for (LangTable *t : tables_)
        if (t->name_ == name) return t;
    return nullptr;
}

QList<LangDispatcher::Entry> LangDispatcher::Entries() const {
    QMutexLocker lock(&mutex_);
    QList<Entry> out;
    // Remembers what the tables listed, so that the last loop adds only entries found solely in
    // files. The texts of listed entries already include the file's replacements.
    QHash<QString, QSet<QString>> seen;  // table -> keys listed
    for (const LangTable *t : tables_) {
        const auto file = fileTexts_.value(t->name_);
        for (const QString &k : t->order_) {
            QStringList texts = Padded(t->texts_.value(k));
            const QStringList ft = Padded(file.value(k));
            for (int l = 0; l < kMaxLanguages; ++l)
                if (!ft[l].isEmpty()) texts[l] = ft[l];
            out.append({t->name_, k, texts});
            seen[t->name_].insert(k);
        }
    }
    for (auto it = fileTexts_.cbegin(); it != fileTexts_.cend(); ++it)
        for (auto k = it->cbegin(); k != it->cend(); ++k)
            if (!seen.value(it.key()).contains(k.key())) out.append({it.key(), k.key(), Padded(k.value())});
    return out;
}

void LangDispatcher::Register(LangTable *t) {
    QMutexLocker lock(&mutex_);
    tables_.append(t);
}

void LangDispatcher::Unregister(LangTable *t) {
    QMutexLocker lock(&mutex_);
    tables_.removeAll(t);
    // Bindings and callbacks hold the table's address, so they have to leave with it.
    bindings_.removeIf([t](const Binding &b) { return b.table == t; });
    retexts_.removeIf([t](const Retext &r) { return r.table == t; });
}

void LangDispatcher::RetextAll() {
    QList<Binding> bindings;
    QList<Retext> retexts;
    {
        QMutexLocker lock(&mutex_);
        // Entries of deleted objects are dropped here, at each refresh. The loops below work on
        // copies without the mutex, since setting a property or running a callback may call Bind,
        // OnRetext or Text.
        bindings_.removeIf([](const Binding &b) { return b.object.isNull(); });
        retexts_.removeIf([](const Retext &r) { return r.context.isNull(); });
        bindings = bindings_;
        retexts = retexts_;
    }
    // a handler may close a form and with it its table
    auto alive = [this](const LangTable *t) {
        QMutexLocker lock(&mutex_);
        // Compares only the address, so asking about a table that has been destroyed meanwhile is
        // harmless.
        return tables_.contains(t);
    };
    for (const Binding &b : bindings)
        if (b.object && alive(b.table)) b.object->setProperty(b.property.constData(), b.table->Text(b.key));
    for (const Retext &r : retexts)
        if (r.context && alive(r.table)) r.fn();
}

LangDispatcher &Lang() {
    // Created at first use. A static table that falls back on it in its constructor is completed
    // later and therefore destroyed earlier, as its destructor requires.
    static LangDispatcher dispatcher;
    return dispatcher;
}

// ---------------------------------------------------------------------------------------

bool LoadQtTranslation(int language) {
    auto *app = QCoreApplication::instance();
    if (!app) return false;
    // the installed translator lives as a child of the application object
    static QPointer<QTranslator> installed;
    // The former translator goes first, whatever follows, so when loading fails Qt shows its
    // source texts and not the previous language. The QPointer is null if the application object
    // already deleted it.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    static const char *const codes[kMaxLanguages] = {"it", "en", "fr"};
    if (language < 1 || language > kMaxLanguages) return false;
    if (language == kEnglish) return true;  // Qt's source texts
    auto *t = new QTranslator(app);
    // Language 3 looks for "qtbase_fr" in Qt's translations folder.
    if (!t->load(QStringLiteral("qtbase_") + QLatin1String(codes[language - 1]),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

bool FollowQtTranslations(LangDispatcher &dispatcher) {
    auto *app = QCoreApplication::instance();
    if (!app) return false;
    // The property marks a dispatcher that is already connected, so a repeated call only reloads
    // the translation. With the application as context, the connection ends when that object is
    // destroyed.
    if (!dispatcher.property("followsQt").toBool()) {
        dispatcher.setProperty("followsQt", true);
        QObject::connect(&dispatcher, &LangDispatcher::LanguageChanged, app,
                         [](int language) { LoadQtTranslation(language); });
    }
    // The signal covers only later switches, so the current language is loaded here, and the
    // result tells about this load alone.
    return LoadQtTranslation(dispatcher.Active());
}

}  // namespace corvane
