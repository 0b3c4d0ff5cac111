#include "database/fb/Environment.h"

#include "database/fb/Internal.h"
#include "platform/Cp1251.h"

#include <QtCore/qfile.h>

#include <ibase.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <langinfo.h>
#include <cstring>
#include <clocale>
#include <string>

namespace fb {

namespace {

// A folder that only this user owns: created with mode 0700, or an existing one checked to be ours and no symlink.
bool ownFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace

namespace {
void useUtf8CharacterType()
{
    const auto isUtf8 = [] {
        const char* codeset = ::nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    };
    if (isUtf8())
        return;
    if (std::setlocale(LC_CTYPE, "") && isUtf8())
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}
} // namespace

QString prepareEnvironment()
{
    // The engine converts file names from the process's character set: without a UTF-8 one, a database in a
    // folder with a Cyrillic name cannot be opened.
    useUtf8CharacterType();
    if (const char* current = std::getenv("FIREBIRD_LOCK"); current && *current)
        return QFile::decodeName(current);

    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = std::string(runtime) + "/korvex-firebird";
        if (!ownFolder(folder))
            folder.clear();
    }
    if (folder.empty()) {
        const std::string base = "/tmp/korvex-firebird-" + std::to_string(::getuid());
        folder = base;
        // Someone else's folder under the shared name: take a fresh one of our own.
        for (int attempt = 1; !ownFolder(folder) && attempt < 100; ++attempt)
            folder = base + "-" + std::to_string(attempt);
    }
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return QFile::decodeName(folder.c_str());
}

void shutdownEngine()
{
    try {
        detail::call(detail::TextCoding::Utf8, [](Firebird::ThrowStatusWrapper* status) {
            detail::provider()->shutdown(status, 0, fb_shutrsn_app_stopped);
        });
    } catch (const Error&) {
        // Nothing left to do at the end of the process.
    }
}

namespace {

// The engine asks before a shutdown; any answer but 0 keeps it from shutting down for that reason.
int refuseSignalShutdown(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

void keepAttachmentsOnSignals()
{
    ISC_STATUS_ARRAY status = {};
    fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
}

namespace detail {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* const instance = master()->getDispatcher();
    return instance;
}

QByteArray encodeValue(TextCoding coding, const QString& text)
{
    if (coding == TextCoding::Cp1251)
        return codec::toCp1251(text);
    return codec::representableInCp1251(text).toUtf8();
}

QByteArray encodeSql(TextCoding coding, const QString& text)
{
    return coding == TextCoding::Cp1251 ? codec::toCp1251(text) : text.toUtf8();
}

QString decode(TextCoding coding, const char* bytes, qsizetype length)
{
    if (coding == TextCoding::Cp1251)
        return codec::fromCp1251(QByteArrayView(bytes, length));
    return QString::fromUtf8(bytes, length);
}

Error toError(TextCoding coding, Firebird::IStatus* status)
{
    char buffer[8192];
    const unsigned length = util()->formatStatus(buffer, sizeof buffer, status);
    // The engine's lines are separated by "\n-"; the log wants one line per entry, each ended by CR LF.
    const QStringList lines =
        decode(coding, buffer, qMin<qsizetype>(length, sizeof buffer)).split(u'\n', Qt::SkipEmptyParts);
    QString message;
    for (QString line : lines) {
        if (line.startsWith(u'-'))
            line.remove(0, 1);
        message += line.trimmed() + QStringLiteral("\r\n");
    }
    const ISC_STATUS* errors = status->getErrors();
    const long gds = errors && errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
    const int sqlCode = errors ? static_cast<int>(isc_sqlcode(errors)) : 0;
    return Error(message, gds, sqlCode);
}

Error ownError(const QString& message)
{
    return Error(message + QStringLiteral("\r\n"));
}

} // namespace detail

} // namespace fb
