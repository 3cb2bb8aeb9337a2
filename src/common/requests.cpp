#include "common/requests.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dln {

namespace {

std::string SafeNamePart(std::string text) {
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ' ' ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            c = '-';
        }
    }
    return text;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

const char* RequestExtension(Operation operation) {
    return operation == Operation::Install ? ".mip" : ".mup";
}

std::string RequestTarget(Operation operation) {
    return ProgramPath(operation == Operation::Install ? kInstallerProgram : kUninstallerProgram);
}

std::string RequestName() {
    std::tm now = platform::local_now();
    std::string time = platform::format_long_time(now);
    for (char& c : time) {
        if (c == ':') {
            c = '.';
        }
    }
    return "prm_" + SafeNamePart(platform::format_short_date(now)) + "_" + SafeNamePart(time);
}

std::string WriteOperationRequest(Operation operation, const std::string& file) {
    if (HasLineBreak(file)) {
        throw IniError("a file name holding a line break cannot be requested");
    }
    // Two requests in the same second must not share a file: the name is
    // claimed by creating the file, and a taken one gets a suffix.
    const std::string base = RequestName();
    std::string name = base;
    for (int n = 2;; ++n) {
        const std::string path = CachePath() + name + RequestExtension(operation);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST) {
            throw IniError("cannot write " + path);
        }
        name = base + "_" + std::to_string(n);
    }
    IniFile request(CachePath() + name + RequestExtension(operation));
    // The reader trims values and drops a pair of quotes: a name with blanks
    // at its ends reaches it only in quotes.
    request.WriteString("Params", "filename", QuotedIniValue(file));
    request.WriteBool("Params", "silent", false);
    return name;
}

std::optional<OperationRequest> ReadOperationRequest(Operation operation, const std::string& name) {
    auto missing = [operation]() -> std::optional<OperationRequest> {
        ShowMessageBox(operation == Operation::Install ? GetMessageString(55)
                                                       : GetMessageString(58),
                       mbInformation, mbOK);
        return std::nullopt;
    };
    // The name comes from a command line: it may only name a file in the cache folder.
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        return missing();
    }
    std::string path = CachePath() + name + RequestExtension(operation);
    if (!IsRegularFile(path)) {
        return missing();
    }
    IniFile request(path);
    OperationRequest result;
    result.file = platform::resolve_path(request.ReadString("Params", "filename", ""));
    result.silent = request.ReadBool("Params", "silent", false);
    ::unlink(path.c_str());
    if (result.file.empty() || !IsRegularFile(result.file)) {
        return missing();
    }
    return result;
}

} // namespace dln
