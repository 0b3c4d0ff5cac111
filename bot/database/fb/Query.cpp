/*
 * Runs SQL statements on a Firebird attachment and hands their rows out as Qt values. The text
 * lines are parsed into positional form when first needed, parameters are kept by name, and
 * execQuery reuses or prepares a statement, builds the input message and leaves the first row in a
 * byte buffer. The typed readers decode that buffer by field offsets, and next() overwrites it
 * with the following row. Parameters have to be set after the text, since changing the text
 * discards them, and the transaction has to be active before a run. The process-wide counters and
 * the write generation also live here; execQuery feeds them.
 */
#include "database/fb/Internal.h"
#include "database/fb/Counters.h"

#include "core/DateTimeText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace fb {

namespace {
// The longest VARCHAR value in bytes.
constexpr qsizetype MaxVarcharBytes = 32765;
} // namespace

using detail::call;
using detail::TextCoding;

// A function-local static is built on the first call, and the language makes that first call
// thread-safe, so the counter can be used from any thread and from other static initialisers.
core::TimeCounter& detail::databaseCounter()
{
    static core::TimeCounter counter;
    return counter;
}

core::TimeCounter& detail::transactionCounter()
{
    static core::TimeCounter counter;
    return counter;
}

std::atomic<std::uint64_t>& detail::writeCommits()
{
    static std::atomic<std::uint64_t> count{0};
    return count;
}

std::atomic<std::uint64_t>& detail::writes()
{
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

// The acquire order keeps the caller's later reads from moving ahead of this load, so a generation
// taken before a query is really the older of the two.
std::uint64_t writeGeneration()
{
    return detail::writes().load(std::memory_order_acquire);
}

// The counters are read one after another, not as one snapshot: while other threads run queries,
// the figures may be slightly out of step with each other.
Counters counters()
{
    const core::TimedCount read = detail::databaseCounter().read();
    const core::TimedCount transactions = detail::transactionCounter().read();
    return {read.count, read.time, transactions.count, transactions.time, detail::writeCommits().load()};
}

// The write generation is left as it is. It is a mark that readers compare and no statistic, so
// setting it back could make a stale value look current.
void resetCounters()
{
    detail::databaseCounter().reset();
    detail::transactionCounter().reset();
    detail::writeCommits() = 0;
}

namespace {

constexpr unsigned CharSetNone = 0;
constexpr unsigned CharSetOctets = 1;
constexpr unsigned CharSetUtf8 = 4;
// Bytes per blob segment. The engine holds a segment's length in 16 bits, so this has to stay
// below 65536; blobText also puts one chunk of this size on the stack.
constexpr unsigned BlobChunk = 32 * 1024;

// Copies bytes instead of casting the pointer, so the message buffer needs no particular alignment
// for T and no aliasing rule is broken.
template <typename T> T readRaw(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T> void writeRaw(unsigned char* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

// An integer of scale -n as a decimal text with "." and without trailing zeros after the point.
QString scaledText(qint64 value, int scale)
{
    // A scale of zero or more appends zeros: 5 with scale 2 gives "500". Zero itself stays "0",
    // not "000".
    if (scale >= 0) {
        QString text = QString::number(value);
        if (value != 0)
            text += QString(scale, u'0');
        return text;
    }
    const bool negative = value < 0;
    // Digits of the magnitude, without overflow for the smallest qint64.
    QString digits = QString::number(static_cast<quint64>(negative ? -(value + 1) : value) + (negative ? 1 : 0));
    const int decimals = -scale;
    // Pads so that at least one digit stands before the point: 5 with scale -2 becomes "005",
    // which is then split into "0" and "05" and gives "0.05".
    if (digits.size() <= decimals)
        digits = QString(decimals - digits.size() + 1, u'0') + digits;
    QString whole = digits.left(digits.size() - decimals);
    QString fraction = digits.right(decimals);
    // With scale -2, 1250 gives "12.5"; 1200 loses its whole fraction and gives "12" without a
    // point.
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    if (negative && text != u"0")
        text.prepend(u'-');
    return text;
}

// Both halves are always decoded; a caller that has just a date or just a time passes 0 for the
// other.
core::DateTime dateTimeOf(ISC_DATE date, ISC_TIME time)
{
    unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
    detail::util()->decodeDate(date, &year, &month, &day);
    detail::util()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    core::DateTime value;
    value.year = static_cast<int>(year);
    value.month = static_cast<int>(month);
    value.day = static_cast<int>(day);
    value.hour = static_cast<int>(hours);
    value.minute = static_cast<int>(minutes);
    value.second = static_cast<int>(seconds);
    // The engine counts fractions in ten-thousandths of a second, so 1239 becomes 123 ms; the last
    // digit is cut, not rounded.
    value.msec = static_cast<int>(fractions / 10);
    return value;
}

// The text is built in a stack buffer and its length comes from writeDateTime's return value, so
// the one allocation is that of the QString.
QString dateTimeText(const core::DateTime& value)
{
    char text[core::DateTimeTextCapacity];
    return QString::fromLatin1(text, qsizetype(core::writeDateTime(value, text)));
}

// Releases a metadata interface at the end of a scope.
struct MetadataRelease
{
    Firebird::IMessageMetadata* metadata = nullptr;
    // The pointer stays null for a statement without parameters, hence the test.
    ~MetadataRelease()
    {
        if (metadata)
            metadata->release();
    }
};

} // namespace

// The query's own database wins over the one of its transaction. The result is null when neither
// is set, which execQuery reports as an error.
Database* Query::Impl::effectiveDatabase() const
{
    if (database)
        return database;
    return transaction ? transaction->d->database : nullptr;
}

detail::TextCoding Query::Impl::coding() const
{
    const Database* db = effectiveDatabase();
    return db ? db->d->coding() : TextCoding::Utf8;
}

// Gives the positional form of the current text and sizes `values` to match, so it has to run
// before `values` is indexed. The reference holds until the text or the parameter check changes
// and parsed() is called again.
const PositionalSql& Query::Impl::parsed()
{
    if (textChanged || !positional) {
        QString text = lines.join(QStringLiteral("\r\n"));
        // The lines were touched, but the joined text may be the same as before; then the old
        // parse is kept and just the comparison is paid for.
        if (!positional || text != parsedText || paramCheck != parsedCheck) {
            positional = toPositional(text, paramCheck);
            parsedText = std::move(text);
            parsedCheck = paramCheck;
        }
        textChanged = false;
        // Values are reset even when the old parse is kept, so after a rebuilt text a parameter
        // that was not set again goes in as NULL, not with its earlier value. Without a change of
        // text the values last from run to run.
        values.assign(positional->names.size(), Value{});
    }
    return *positional;
}

// May be called at any time, since a null cursor is skipped. It ends the result but keeps the
// prepared statement, the field list and rowsAffected.
void Query::Impl::closeCursor()
{
    detail::quietClose(cursor);
    cursor = nullptr;
    open = false;
    hasRow = false;
}

// Also runs for an entry whose preparation failed half way, so each of the three pointers may
// still be null.
Query::Impl::Prepared::~Prepared()
{
    detail::quietFree(statement);
    if (inputMetadata)
        inputMetadata->release();
    if (outputMetadata)
        outputMetadata->release();
}

namespace {
// At namespace scope: fields() runs for every field of every row, and a local static would test its guard each time.
const std::vector<Query::Impl::Field> NoFields;
} // namespace

// Empty before the first run and after a failed one. After close() the fields of the last
// statement can still be asked for, because `current` stays set.
const std::vector<Query::Impl::Field>& Query::Impl::fields() const
{
    return current ? current->fields : NoFields;
}

// The cursor goes first, because it was opened from one of these statements, and `current` is
// cleared because it points into the list.
void Query::Impl::unprepare()
{
    closeCursor();
    current = nullptr;
    prepared.clear();
    preparedOn = nullptr;
    row.clear();
}

void Query::Impl::dropCurrent()
{
    closeCursor();
    // `current` is a plain pointer into a list of owners, so its entry is found by address. The
    // other prepared statements stay usable.
    const auto it = std::find_if(prepared.begin(), prepared.end(),
                                 [this](const std::unique_ptr<Prepared>& entry) { return entry.get() == current; });
    if (it != prepared.end())
        prepared.erase(it);
    current = nullptr;
    row.clear();
}

Query::Query(const QString& name) : d(std::make_unique<Impl>())
{
    d->name = name;
}

// Statements are freed while the query is still bound; then it takes itself off both owners'
// lists, so that neither keeps a pointer to a destroyed query.
Query::~Query()
{
    d->unprepare();
    setTransaction(nullptr);
    setDatabase(nullptr);
}

const QString& Query::name() const
{
    return d->name;
}

void Query::setDatabase(Database* database)
{
    if (d->database == database)
        return;
    // Prepared statements belong to the attachment they were made on, so they cannot move to
    // another database. Setting the same database again returns earlier and keeps them.
    d->unprepare();
    detail::relink(this, d->database ? d->database->d.get() : nullptr, database ? database->d.get() : nullptr,
                   &Database::Impl::mutex, &Database::Impl::queries);
    d->database = database;
}

Database* Query::database() const
{
    return d->effectiveDatabase();
}

// Closes the result, which lives inside the old transaction, but keeps the prepared statements:
// these belong to the attachment and can run in another transaction.
void Query::setTransaction(Transaction* transaction)
{
    if (d->transaction == transaction)
        return;
    d->closeCursor();
    detail::relink(this, d->transaction ? d->transaction->d.get() : nullptr,
                   transaction ? transaction->d.get() : nullptr, &Transaction::Impl::registryMutex,
                   &Transaction::Impl::queries);
    d->transaction = transaction;
}

Transaction* Query::transaction() const
{
    return d->transaction;
}

// Changing the text keeps the prepared statement: execQuery compares the new text with the prepared one and prepares
// again only when they differ, so a routine that rebuilds the same statement on every call pays no prepare.
void Query::clearSql()
{
    d->closeCursor();
    d->lines.clear();
    d->textChanged = true;
    d->values.clear();
}

// Any added line closes the result and drops the values already set, so parameters are to be set
// after the last line.
void Query::addSql(const QString& line)
{
    d->closeCursor();
    d->lines.append(line);
    d->textChanged = true;
    d->values.clear();
}

// clearSql does the closing, drops the values and marks the text as changed. Splitting at CR LF is
// the reverse of the join in sqlText, which therefore gives the same text back.
void Query::setSql(const QString& text)
{
    clearSql();
    d->lines = text.split(QStringLiteral("\r\n"));
}

QString Query::sqlText() const
{
    return d->lines.join(QStringLiteral("\r\n"));
}

// The check decides how the text is parsed, so switching it invalidates the values in the same way
// as a new text; setting it to the value it has changes nothing.
void Query::setParamCheck(bool on)
{
    if (d->paramCheck == on)
        return;
    d->closeCursor();
    d->paramCheck = on;
    d->textChanged = true;
    d->values.clear();
}

// Names come in the order of their first mark, without repeats: marks for A, B, A give A, B.
QStringList Query::paramNames() const
{
    const PositionalSql& parsed = d->parsed();
    QStringList names;
    for (const QString& name : parsed.positions) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

namespace {

// Looks the name up in upper case, so callers may write it in any case. parsed() comes first
// because it may reset and resize `values`; an unknown name throws and stores nothing.
void storeValue(Query::Impl& d, QStringView name, Query::Impl::Value value)
{
    const PositionalSql& parsed = d.parsed();
    const auto known = parsed.index.constFind(name.toString().toUpper());
    if (known == parsed.index.cend())
        throw detail::ownError(QStringLiteral("Parameter \"%1\" not found in query %2").arg(name, d.name));
    d.values[std::size_t(*known)] = std::move(value);
}

} // namespace

// A null QString is still stored as a text and sent as one, not as NULL; setParamNull is the way
// to send NULL.
void Query::setParam(QStringView name, const QString& value)
{
    storeValue(*d, name, value);
}

void Query::setParam(QStringView name, qint64 value)
{
    storeValue(*d, name, value);
}

void Query::setParamDouble(QStringView name, double value)
{
    storeValue(*d, name, value);
}

// An empty variant is also the state of a parameter that was not set, so the two are sent alike.
void Query::setParamNull(QStringView name)
{
    storeValue(*d, name, std::monostate{});
}

// Runs the current text with the current values and stops on the first row. An earlier result is
// closed first. On failure the error goes to the caller, and the query is left without a result or
// a current statement.
void Query::execQuery()
{
    Transaction* transaction = d->transaction;
    if (!transaction)
        throw detail::ownError(QStringLiteral("Query %1 has no transaction").arg(d->name));
    if (!transaction->d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is not active").arg(transaction->name()));
    Database* database = d->effectiveDatabase();
    if (!database)
        throw detail::ownError(QStringLiteral("Query %1 has no database").arg(d->name));
    // Stands after the checks, so a call refused for want of a transaction or a database is not
    // counted or timed as a run.
    const core::TimeCounter::Scope timed(detail::databaseCounter());
    Firebird::IAttachment* attachment = database->d->attachmentOrThrow();
    Firebird::ITransaction* handle = transaction->d->handle;
    const TextCoding coding = database->d->coding();

    // A statement cannot be opened again while a cursor on it is still open, and the cached one
    // found below may be the very statement this cursor came from.
    d->closeCursor();
    d->lastTexts.clear(); // another statement's fields, perhaps read in another coding
    const PositionalSql& parsed = d->parsed();

    // setDatabase frees the statements itself, but a query without a database of its own follows
    // its transaction's, which can change without that call. This test catches such a change.
    if (d->preparedOn != database)
        d->unprepare();
    // The key is the whole positional text, without the values: runs that differ in parameter
    // values alone share one statement.
    const auto cached = std::find_if(d->prepared.begin(), d->prepared.end(),
                                     [&](const std::unique_ptr<Impl::Prepared>& entry) { return entry->sql == parsed.sql; });
    // For A B C D with B found, the rotation gives A C D B; the other entries keep their order.
    if (cached != d->prepared.end()) {
        // The newest last, so that the oldest goes first when the list is full.
        std::rotate(cached, cached + 1, d->prepared.end());
        d->current = d->prepared.back().get();
    } else {
        // Cleared before preparing, because a failure there is thrown past the cleanup further
        // down; the query then has no fields instead of those of the previous statement.
        d->current = nullptr;
        // The entry stays local until everything is known of it. If a call below throws, its
        // destructor releases whatever was obtained and the list is untouched.
        auto entry = std::make_unique<Impl::Prepared>();
        const QByteArray text = detail::encodeSql(coding, parsed.sql);
        call(coding, [&](Firebird::ThrowStatusWrapper* status) {
            Impl::Prepared& p = *entry;
            p.statement = attachment->prepare(status, handle, static_cast<unsigned>(text.size()), text.constData(),
                                              static_cast<unsigned>(database->d->dialect),
                                              Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            p.sql = parsed.sql;
            p.flags = p.statement->getFlags(status);
            // Both conditions have to hold. A query that opens with WITH counts as writing even
            // when it just reads, so it marks more values as stale than needed.
            p.reads = p.statement->getType(status) == isc_info_sql_stmt_select &&
                      parsed.sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive);
            if (!p.reads)
                p.target = writeTargetOf(parsed.sql);
            p.inputMetadata = p.statement->getInputMetadata(status);
            p.outputMetadata = p.statement->getOutputMetadata(status);
            const unsigned count = p.outputMetadata->getCount(status);
            p.fields.reserve(count);
            for (unsigned i = 0; i < count; ++i) {
                Impl::Field field;
                field.name = QString::fromUtf8(p.outputMetadata->getAlias(status, i));
                // The lowest bit of an engine type says that the column may be null; without it,
                // 449 and 448 are both SQL_VARYING and the readers need one case for each type.
                field.type = p.outputMetadata->getType(status, i) & ~1u;
                field.subType = p.outputMetadata->getSubType(status, i);
                field.scale = p.outputMetadata->getScale(status, i);
                field.length = p.outputMetadata->getLength(status, i);
                field.charSet = p.outputMetadata->getCharSet(status, i);
                field.offset = p.outputMetadata->getOffset(status, i);
                field.nullOffset = p.outputMetadata->getNullOffset(status, i);
                p.fields.push_back(field);
            }
            p.rowLength = p.outputMetadata->getMessageLength(status);
        });
        // The front entry is the one unused for longest. It goes before the new one is added, so
        // the list does not grow past MaxPrepared.
        if (d->prepared.size() >= Impl::MaxPrepared)
            d->prepared.erase(d->prepared.begin());
        d->preparedOn = database;
        d->prepared.push_back(std::move(entry));
        d->current = d->prepared.back().get();
    }
    Impl::Prepared& current = *d->current;
    // Sized for this statement's output message and zeroed, which also wipes the last row of the
    // previous run.
    d->row.assign(current.rowLength, 0);
    // Marked before and after the run, so that a value read meanwhile elsewhere counts as stale either way.
    const bool writes = !current.reads;
    // A copy: a failed run drops the prepared statement before the mark after it.
    const std::optional<WriteTarget> target = writes ? current.target : std::nullopt;
    // The transaction remembers the target as well, because its end stamps it once more; a null
    // target stands for a write of anything.
    if (writes) {
        transaction->d->noteTarget(target);
        detail::noteWrite(target ? &*target : nullptr);
    }
    // A destructor makes the second mark on every way out, a thrown error included. It refers to
    // `target`, which is declared earlier and so outlives it.
    struct AfterRun
    {
        bool writes;
        const std::optional<WriteTarget>& target;
        ~AfterRun()
        {
            if (writes)
                detail::noteWrite(target ? &*target : nullptr);
        }
    } afterRun{writes, target};

    // A failed run drops the statement too: the next run prepares it afresh instead of trusting a statement the
    // engine may have given up on.
    try {
        call(coding, [&](Firebird::ThrowStatusWrapper* status) {
            // The engine's count has to match the marks found by the parser, since the loops below
            // index one by the other. The error thrown here is no engine exception, so call() lets
            // it through unchanged.
            const unsigned count = current.inputMetadata->getCount(status);
            if (count != parsed.positions.size())
                throw detail::ownError(QStringLiteral("Query %1: the statement has %2 parameters, the text marks %3")
                                           .arg(d->name)
                                           .arg(count)
                                           .arg(parsed.positions.size()));
            // Each value in the form it was given: the engine converts it to the parameter's type.
            std::vector<const Impl::Value*> values(count, nullptr);
            // Encoded once and kept for the whole run: the size is needed to describe the message
            // and the bytes to fill it.
            std::vector<QByteArray> texts(count);
            for (unsigned i = 0; i < count; ++i) {
                // A name marked twice shares one value: marks A, B, A have the indexes 0, 1, 0, so
                // setting A once fills the first and the third place.
                values[i] = &d->values[std::size_t(parsed.nameAt[i])];
                if (std::holds_alternative<QString>(*values[i]))
                    texts[i] = detail::encodeValue(coding, std::get<QString>(*values[i]));
            }

            MetadataRelease input;
            std::vector<unsigned char> buffer;
            // Without parameters the metadata stays null and the buffer empty, and both are passed
            // on like that.
            if (count > 0) {
                // The builder starts from the engine's own description of the parameters, so what
                // is not overridden below stays as described.
                Firebird::IMetadataBuilder* builder = current.inputMetadata->getBuilder(status);
                struct BuilderRelease
                {
                    Firebird::IMetadataBuilder* b;
                    ~BuilderRelease() { b->release(); }
                } builderRelease{builder};
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned described = current.inputMetadata->getType(status, i) & ~1u;
                    const Impl::Value* value = values[i];
                    if (!value || std::holds_alternative<std::monostate>(*value)) {
                        // NULL keeps the described type; setting the lowest bit makes the engine
                        // look at the null indicator.
                        builder->setType(status, i, described | 1u);
                    } else if (std::holds_alternative<QString>(*value)) {
                        if (described == SQL_BLOB) {
                            builder->setType(status, i, SQL_BLOB | 1u);
                        } else {
                            // A VARCHAR value carries a 16-bit length: a longer text would be cut without an error.
                            if (texts[i].size() > MaxVarcharBytes)
                                throw detail::ownError(
                                    QStringLiteral("Query %1: a text parameter of %2 bytes is longer than a column can hold")
                                        .arg(d->name)
                                        .arg(texts[i].size()));
                            // Texts are sent as VARCHAR whatever the target column is, so the text
                            // "12.5" for a numeric column is converted by the engine. Subtype and
                            // scale are reset because they described that column.
                            builder->setType(status, i, SQL_VARYING | 1u);
                            builder->setSubType(status, i, 0);
                            builder->setScale(status, i, 0);
                            // Windows-1251 bytes are declared as charset NONE, so the engine takes
                            // them as they are on such a connection.
                            builder->setCharSet(status, i, coding == TextCoding::Cp1251 ? CharSetNone : CharSetUtf8);
                            // The declared length is at least 1, even for a text without
                            // characters; its true length of 0 goes into the length prefix.
                            builder->setLength(status, i, static_cast<unsigned>(std::max<qsizetype>(texts[i].size(), 1)));
                        }
                    } else {
                        const bool isDouble = std::holds_alternative<double>(*value);
                        builder->setType(status, i, (isDouble ? SQL_DOUBLE : SQL_INT64) | 1u);
                        builder->setSubType(status, i, 0);
                        // The column's scale must not remain: with a scale of -2 the integer 5
                        // would be taken as 0.05.
                        builder->setScale(status, i, 0);
                        builder->setLength(status, i, 8);
                    }
                }
                // Offsets and total length depend on all the types and lengths set above, so they
                // are asked from the finished metadata, not from the described one.
                input.metadata = builder->getMetadata(status);
                buffer.assign(input.metadata->getMessageLength(status), 0);
                for (unsigned i = 0; i < count; ++i) {
                    unsigned char* data = buffer.data() + input.metadata->getOffset(status, i);
                    unsigned char* null = buffer.data() + input.metadata->getNullOffset(status, i);
                    const Impl::Value* value = values[i];
                    if (!value || std::holds_alternative<std::monostate>(*value)) {
                        // -1 in the indicator means NULL; the data bytes stay zero and are not
                        // looked at.
                        writeRaw<short>(null, -1);
                        continue;
                    }
                    writeRaw<short>(null, 0);
                    if (const auto* number = std::get_if<qint64>(value)) {
                        writeRaw<ISC_INT64>(data, *number);
                    } else if (const auto* real = std::get_if<double>(value)) {
                        writeRaw<double>(data, *real);
                    } else if ((input.metadata->getType(status, i) & ~1u) == SQL_BLOB) {
                        // The message carries just the blob's 8-byte id. The content is written
                        // beforehand as a new blob in the same transaction, which the statement
                        // then refers to.
                        ISC_QUAD id{};
                        Firebird::IBlob* blob = attachment->createBlob(status, handle, &id, 0, nullptr);
                        try {
                            const QByteArray& bytes = texts[i];
                            // Written in pieces: 70000 bytes go as 32768, 32768 and 4464.
                            for (qsizetype at = 0; at < bytes.size(); at += BlobChunk) {
                                const auto length =
                                    static_cast<unsigned>(std::min<qsizetype>(BlobChunk, bytes.size() - at));
                                blob->putSegment(status, length, bytes.constData() + at);
                            }
                            // A successful close also gives up the handle, so release() is called
                            // in the failure branch alone; doing both would release it twice.
                            blob->close(status);
                        } catch (...) {
                            blob->release();
                            throw;
                        }
                        writeRaw<ISC_QUAD>(data, id);
                    } else {
                        const QByteArray& bytes = texts[i];
                        // A VARCHAR is a 16-bit byte count followed by the bytes. The check
                        // against MaxVarcharBytes keeps the cast from cutting the count.
                        writeRaw<unsigned short>(data, static_cast<unsigned short>(bytes.size()));
                        std::memcpy(data + sizeof(unsigned short), bytes.constData(), static_cast<size_t>(bytes.size()));
                    }
                }
            }

            // Stays 0 for statements with a cursor; the other branch fills in the engine's count.
            d->rowsAffected = 0;
            if (current.flags & Firebird::IStatement::FLAG_HAS_CURSOR) {
                d->cursor = current.statement->openCursor(status, handle, input.metadata, buffer.data(), current.outputMetadata, 0);
                d->open = true;
                // The first row is fetched at once, so eof() is right as soon as execQuery
                // returns. Any result other than RESULT_OK means there is no row.
                d->hasRow = d->cursor->fetchNext(status, d->row.data()) == Firebird::IStatus::RESULT_OK;
            } else {
                // A statement without a cursor can still return one row, as EXECUTE PROCEDURE with
                // output values does. It lands in the same buffer, so the readers work as for a
                // select.
                const bool returnsRow = !current.fields.empty();
                current.statement->execute(status, handle, input.metadata, buffer.data(),
                                      returnsRow ? current.outputMetadata : nullptr, returnsRow ? d->row.data() : nullptr);
                d->open = returnsRow;
                d->hasRow = returnsRow;
                d->rowsAffected = static_cast<qint64>(current.statement->getAffectedRecords(status));
            }
        });
    } catch (...) {
        // Closing comes with the drop, so isOpen() is false and next() throws until a later run
        // succeeds.
        d->dropCurrent();
        throw;
    }
}

// Throws when no result is open, does nothing at the end of the rows, and otherwise replaces the
// current row. Values already read are copies and stay valid.
void Query::next()
{
    if (!d->open)
        throw detail::ownError(QStringLiteral("Query %1 is not open").arg(d->name));
    if (!d->hasRow)
        return;
    // The single row of a statement without a cursor is used up by the first step.
    if (!d->cursor) {
        d->hasRow = false;
        return;
    }
    // The 0 adds the fetch time without counting another statement.
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    try {
        call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) {
            d->hasRow = d->cursor->fetchNext(status, d->row.data()) == Firebird::IStatus::RESULT_OK;
        });
    } catch (...) {
        // After a failed fetch eof() is true, so a loop that catches the error does not read the
        // broken row or run on.
        d->hasRow = false;
        throw;
    }
}

// Also true before the first run, after close() and after a statement that returns nothing.
bool Query::eof() const
{
    return !d->hasRow;
}

// Stays true at the end of the rows, until the result is closed; it is false after a statement
// that returns no fields.
bool Query::isOpen() const
{
    return d->open;
}

void Query::close()
{
    d->closeCursor();
}

qint64 Query::rowsAffected() const
{
    return d->rowsAffected;
}

int Query::fieldCount() const
{
    return static_cast<int>(d->fields().size());
}

QString Query::fieldName(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw detail::ownError(QStringLiteral("Query %1 has no field %2").arg(d->name).arg(index));
    return d->fields()[static_cast<size_t>(index)].name;
}

// Case is ignored, and of two fields with the same name the first is found. An unknown name gives
// -1 here, while the readers by name throw.
int Query::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < d->fields().size(); ++i) {
        if (d->fields()[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

const Query::Impl::Field& fieldAt(const Query::Impl& d, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= d.fields().size())
        throw detail::ownError(QStringLiteral("Query %1 has no field %2").arg(d.name).arg(index));
    return d.fields()[static_cast<size_t>(index)];
}

// Searches the field list on each call, so a loop over many rows can save work by taking
// fieldIndex once and reading by number.
int indexOf(const Query& query, const Query::Impl& d, QStringView name)
{
    const int index = query.fieldIndex(name);
    if (index < 0)
        throw detail::ownError(QStringLiteral("Query %1 has no field \"%2\"").arg(d.name, name));
    return index;
}

// No current row counts as null, so at the end of the result the readers give an empty text or 0
// instead of decoding the bytes of an old row.
bool nullAt(const Query::Impl& d, const Query::Impl::Field& field)
{
    return !d.hasRow || readRaw<short>(d.row.data() + field.nullOffset) != 0;
}

// An OCTETS text holds a column's stored bytes, handed over untouched: a select casts a text column to it to spare
// the engine the column's conversion to UTF-8, which costs it more than reading the row. The database stores
// windows-1251, so these bytes are read as such (every byte is a character: nothing is lost).
detail::TextCoding textCodingOf(const Query::Impl& d, const Query::Impl::Field& field)
{
    return field.charSet == CharSetOctets ? detail::TextCoding::Cp1251 : d.coding();
}

// The field's text: the one it read last when the bytes are the same, else `decode`'s, kept for the next row.
template <typename Decode>
QString rememberedText(const Query::Impl& d, int index, std::string_view bytes, Decode decode)
{
    // execQuery clears the list, so the first text read of a run gives every field a fresh entry.
    if (d.lastTexts.size() != d.fields().size())
        d.lastTexts.assign(d.fields().size(), {});
    Query::Impl::LastText& last = d.lastTexts[static_cast<size_t>(index)];
    // `read` tells a field not read yet from one whose last bytes were of length 0; the bytes
    // alone would look the same.
    if (!last.read || last.bytes != bytes) {
        last.bytes.assign(bytes);
        last.text = decode();
        last.read = true;
    }
    return last.text;
}

} // namespace

// The row holds just the blob's id, so each call fetches the content from the engine and needs the
// transaction to be still active. Nothing is remembered between calls: keep the result if it is
// used more than once.
QString Query::Impl::blobText(const Field& field) const
{
    const Impl& d = *this;
    const Transaction* transaction = d.transaction;
    const Database* database = d.effectiveDatabase();
    if (!transaction || !transaction->d->handle || !database)
        throw detail::ownError(
            QStringLiteral("Query %1: a BLOB is read only while its transaction is active").arg(d.name));
    Firebird::IAttachment* attachment = database->d->attachmentOrThrow();
    ISC_QUAD id = readRaw<ISC_QUAD>(d.row.data() + field.offset);
    QByteArray bytes;
    call(d.coding(), [&](Firebird::ThrowStatusWrapper* status) {
        Firebird::IBlob* blob = attachment->openBlob(status, transaction->d->handle, &id, 0, nullptr);
        try {
            char chunk[BlobChunk];
            for (;;) {
                unsigned got = 0;
                // RESULT_SEGMENT means that the segment is longer than the chunk and has more to
                // give, so both results carry data. Anything else ends the loop.
                const int result = blob->getSegment(status, sizeof chunk, chunk, &got);
                if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
                    break;
                bytes.append(chunk, got);
            }
            blob->close(status);
        } catch (...) {
            blob->release();
            throw;
        }
    });
    // Decoded as a whole after the last piece, because a UTF-8 character may be split between two
    // chunks.
    return detail::decode(d.coding(), bytes.constData(), bytes.size());
}

bool Query::isNull(int index) const
{
    return nullAt(*d, fieldAt(*d, index));
}

bool Query::isNull(QStringView name) const
{
    return isNull(indexOf(*this, *d, name));
}

// Null gives a null QString. Other values are turned into text by the stored type, whatever type
// the statement's author had in mind; a type without a case here throws ConversionError.
QString Query::asString(int index) const
{
    const Impl::Field& field = fieldAt(*d, index);
    if (nullAt(*d, field))
        return {};
    const unsigned char* p = d->row.data() + field.offset;
    switch (field.type) {
    // The buffer has room for the longest value, so the length prefix tells how many bytes belong
    // to this row.
    case SQL_VARYING: {
        const std::string_view bytes(reinterpret_cast<const char*>(p + sizeof(unsigned short)),
                                     readRaw<unsigned short>(p));
        return rememberedText(*d, index, bytes, [&] {
            return detail::decode(textCodingOf(*d, field), bytes.data(), qsizetype(bytes.size()));
        });
    }
    case SQL_TEXT: {
        const std::string_view bytes(reinterpret_cast<const char*>(p), field.length);
        return rememberedText(*d, index, bytes, [&] {
            // Trimming happens inside the remembered step, so a repeated value is neither decoded
            // nor trimmed again. "AB" in a CHAR(5) arrives with three blanks and is returned as
            // "AB".
            QString text = detail::decode(textCodingOf(*d, field), bytes.data(), qsizetype(bytes.size()));
            qsizetype end = text.size();
            // A fixed-length OCTETS text is padded with zeros, any other with blanks.
            while (end > 0 && (text[end - 1] == u' ' || (field.charSet == CharSetOctets && text[end - 1] == u'\0')))
                --end;
            text.truncate(end);
            return text;
        });
    }
    case SQL_SHORT:
        return scaledText(readRaw<short>(p), field.scale);
    case SQL_LONG:
        return scaledText(readRaw<ISC_LONG>(p), field.scale);
    case SQL_INT64:
        return scaledText(readRaw<ISC_INT64>(p), field.scale);
    case SQL_FLOAT:
        return QString::number(readRaw<float>(p), 'g', 7);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // 15 significant digits hide the binary rounding of a double: the sum of 0.1 and 0.2 reads
        // as "0.3". A float gets 7 for the same reason.
        return QString::number(readRaw<double>(p), 'g', 15);
    case SQL_TIMESTAMP: {
        const auto stamp = readRaw<ISC_TIMESTAMP>(p);
        return dateTimeText(dateTimeOf(stamp.timestamp_date, stamp.timestamp_time));
    }
    case SQL_TYPE_DATE:
        return QString::fromStdString(core::formatDate(dateTimeOf(readRaw<ISC_DATE>(p), 0)));
    case SQL_TYPE_TIME:
        return QString::fromStdString(core::formatTime(dateTimeOf(0, readRaw<ISC_TIME>(p))));
    case SQL_BLOB:
        return d->blobText(field);
    case SQL_BOOLEAN:
        return p[0] ? QStringLiteral("true") : QStringLiteral("false");
    default:
        throw ConversionError(QStringLiteral("Field %1 has a type that cannot be read as text").arg(field.name));
    }
}

QString Query::asString(QStringView name) const
{
    return asString(indexOf(*this, *d, name));
}

// Null gives 0, so isNull has to be asked where the difference matters. Fractions of numeric
// columns are rounded, while a text has to be a whole number.
qint64 Query::asInt64(int index) const
{
    const Impl::Field& field = fieldAt(*d, index);
    if (nullAt(*d, field))
        return 0;
    const unsigned char* p = d->row.data() + field.offset;
    qint64 raw = 0;
    switch (field.type) {
    case SQL_SHORT:
        raw = readRaw<short>(p);
        break;
    case SQL_LONG:
        raw = readRaw<ISC_LONG>(p);
        break;
    case SQL_INT64:
        raw = readRaw<ISC_INT64>(p);
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double value = asDouble(index);
        // The bound lies a little below the largest qint64, about 9.22e18, so llround cannot
        // overflow; infinities and NaN are refused as well.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(asString(index)));
        return std::llround(value);
    }
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_BLOB: {
        const QString text = asString(index).trimmed();
        bool ok = false;
        // Strict: " 12 " is read as 12 after trimming, but "12.5" throws instead of being rounded.
        const qint64 value = text.toLongLong(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    }
    default:
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(asString(index)));
    }
    if (field.scale == 0)
        return raw;
    // Scaled integers stay in integer arithmetic: a double cannot hold 18 digits.
    qint64 value = raw;
    if (field.scale > 0) {
        for (int i = 0; i < field.scale; ++i) {
            // Tested before multiplying, since overflow of a signed integer is undefined and could
            // not be detected afterwards.
            if (value > std::numeric_limits<qint64>::max() / 10 || value < std::numeric_limits<qint64>::min() / 10)
                throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(asString(index)));
            value *= 10;
        }
        return value;
    }
    qint64 divisor = 1;
    // 10 to the 18th is the largest power of ten that a qint64 holds, hence the limit on the
    // steps.
    for (int i = 0; i < -field.scale && i < 18; ++i)
        divisor *= 10;
    if (-field.scale > 18)
        return 0;
    // With scale -2 the divisor is 100: 1250 gives 12 and remainder 50, and 50 * 2 reaches 100, so
    // the result is 13. 1249 gives 12, and -1250 gives -13. The remainder keeps the sign of the
    // value, which is why its magnitude is compared.
    const qint64 quotient = value / divisor;
    const qint64 remainder = value % divisor;
    // Half away from zero, as the double path rounded.
    if (remainder != 0 && (remainder > 0 ? remainder : -remainder) * 2 >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

// A value outside int throws instead of wrapping: 3000000000 is refused, although asInt64 returns
// it.
int Query::asInteger(int index) const
{
    const qint64 value = asInt64(index);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return static_cast<int>(value);
}

// Null gives 0.0. Numeric columns arrive as scaled integers and are converted here, so 57 with
// scale -2 becomes 0.57.
double Query::asDouble(int index) const
{
    const Impl::Field& field = fieldAt(*d, index);
    if (nullAt(*d, field))
        return 0.0;
    const unsigned char* p = d->row.data() + field.offset;
    switch (field.type) {
    case SQL_FLOAT:
        return readRaw<float>(p);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return readRaw<double>(p);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 raw = field.type == SQL_SHORT  ? readRaw<short>(p)
                           : field.type == SQL_LONG ? readRaw<ISC_LONG>(p)
                                                    : readRaw<ISC_INT64>(p);
        // Dividing by the exact power of ten gives the double nearest the decimal value (0.57, not 0.5700…06).
        return field.scale < 0 ? static_cast<double>(raw) / std::pow(10.0, -field.scale)
                               : static_cast<double>(raw) * std::pow(10.0, field.scale);
    }
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_BLOB: {
        QString text = asString(index).trimmed();
        // Accepts a decimal comma: "12,5" is read as 12.5. A comma between thousands is not
        // understood: "1,234.5" becomes "1.234.5" and throws.
        text.replace(u',', u'.');
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return value;
    }
    default:
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(asString(index)));
    }
}

} // namespace fb
