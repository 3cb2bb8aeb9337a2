/*
 * Finds and loads 7-Zip's library at run time, rejects a file lacking the expected entry points,
 * interface layout or identifiers, and shares one loaded copy among callers. Get keeps only a
 * weak_ptr under a mutex, so concurrent callers reuse the same copy while any owner lives, and the
 * destructor unloads it after the last owner goes. The string and variant helpers route allocation
 * and clearing through the library's own functions, and DescribeHresult turns results into message
 * text.
 */
#include "archive/sevenzip_library.h"

#include "archive/archive_error.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace dln::archive {

namespace {

constexpr const char* kLibraryName = "7z.so";
constexpr const char* kDebianLibrary = "/usr/lib/p7zip/7z.so";
constexpr const char* kDebianPackage = "p7zip-full";

std::mutex g_mutex;
// Only a weak reference, so this global never keeps the library loaded by itself.
std::weak_ptr<SevenZipLibrary> g_shared;

std::filesystem::path OwnFolder() {
    std::error_code ec;
    // When the link cannot be read, the empty result drops the program's folder from the search.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}

std::string JoinPaths(const std::vector<std::filesystem::path>& paths) {
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) {
            out += ", ";
        }
        out += p.string();
    }
    return out;
}

// AddressSanitizer cannot work with RTLD_DEEPBIND (it refuses to load such a
// library). Sanitized builds never export their own symbols to it anyway; the
// normal build needs DEEPBIND so that a host symbol of the same name as one of
// the library's thousands of exports cannot take its place.
int OpenFlags() {
#if defined(__SANITIZE_ADDRESS__)
    // RTLD_NOW makes an unresolved symbol fail at load time instead of at a later call.
    return RTLD_NOW | RTLD_LOCAL;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return RTLD_NOW | RTLD_LOCAL;
#else
    return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
#else
    return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}

} // namespace

std::vector<std::filesystem::path> SevenZipLibrary::CandidatePaths() {
    // An empty value counts as unset, and a set value replaces the whole search.
    if (const char* over = std::getenv("DLN_7Z_LIBRARY"); over != nullptr && *over != '\0') {
        return {std::filesystem::path(over)};
    }
    std::vector<std::filesystem::path> paths;
    if (auto own = OwnFolder(); !own.empty()) {
        paths.push_back(own / kLibraryName);
    }
    paths.emplace_back(kDebianLibrary);
    return paths;
}

std::shared_ptr<SevenZipLibrary> SevenZipLibrary::Get() {
    std::lock_guard lock(g_mutex);
    if (auto lib = g_shared.lock()) {
        return lib;
    }
    const auto candidates = CandidatePaths();
    std::string load_errors;
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // Absent files appear only in the final list of tried paths, not in load_errors.
        if (!std::filesystem::exists(candidate, ec)) {
            continue;
        }
        void* handle = dlopen(candidate.c_str(), OpenFlags());
        if (handle == nullptr) {
            const char* why = dlerror();
            // Each failure adds "; path: reason", so the final message reads like "(tried: a, b;
            // b: reason)".
            load_errors += "; " + candidate.string() + ": " + (why ? why : "cannot be loaded");
            continue;
        }
        // The constructor is private, so make_shared cannot be used here.
        std::shared_ptr<SevenZipLibrary> lib(new SevenZipLibrary);
        lib->handle_ = handle;
        lib->path_ = candidate;
        lib->create_object_ = reinterpret_cast<CreateObjectFn>(dlsym(handle, "CreateObject"));
        lib->sys_alloc_string_ =
            reinterpret_cast<SysAllocStringFn>(dlsym(handle, "SysAllocString"));
        lib->sys_free_string_ = reinterpret_cast<SysFreeStringFn>(dlsym(handle, "SysFreeString"));
        lib->variant_clear_ = reinterpret_cast<VariantClearFn>(dlsym(handle, "VariantClear"));
        if (!lib->create_object_ || !lib->sys_alloc_string_ || !lib->sys_free_string_ ||
            !lib->variant_clear_) {
            // Throwing destroys lib, whose destructor closes the handle, and the remaining
            // candidates are not tried.
            throw ArchiveError(ArchiveErrorKind::LibraryMissing,
                               "The file " + candidate.string() +
                                   " is not 7-Zip's library (functions missing). Install the "
                                   "Debian package " +
                                   kDebianPackage + ".");
        }

        // Our interface declarations have no virtual destructor in IUnknown;
        // a library built the other way shifts every method by two slots.
        using GetModulePropFn = sz::HRESULT (*)(sz::PROPID, sz::PROPVARIANT*);
        auto get_module_prop = reinterpret_cast<GetModulePropFn>(dlsym(handle, "GetModuleProp"));
        // Starts at 1 so that a library without GetModuleProp, or one that does not answer with
        // VT_UI4, is rejected below.
        std::uint32_t interface_type = 1;
        if (get_module_prop != nullptr) {
            PropVariant type(*lib);
            if (get_module_prop(0, &type) == sz::S_OK && type->vt == sz::VT_UI4) {
                interface_type = type->ulVal;
            }
            PropVariant version(*lib);
            if (get_module_prop(1, &version) == sz::S_OK && version->vt == sz::VT_UI4) {
                // The high 16 bits give the major number and the low 16 the minor, zero-padded to
                // two digits: 0x00170001 gives "23.01".
                lib->version_ = std::to_string(version->ulVal >> 16) + "." +
                                (version->ulVal % 65536 < 10 ? "0" : "") +
                                std::to_string(version->ulVal % 65536);
            }
        }
        if (interface_type != 0) {
            throw ArchiveError(ArchiveErrorKind::LibraryMissing,
                               "7-Zip's library " + candidate.string() +
                                   " uses an interface layout this program does not support "
                                   "(a 7-Zip older than version 23?). Install the Debian "
                                   "package " +
                                   kDebianPackage + " from a current release.");
        }
        // A library whose identifiers differ from ours is not the one declared here.
        auto exported_iid = [&](const char* name) {
            return static_cast<const sz::GUID*>(dlsym(handle, name));
        };
        for (auto [name, iid] :
             {std::pair{"IID_IInArchive", sz::IID_IInArchive},
              std::pair{"IID_IOutArchive", sz::IID_IOutArchive},
              std::pair{"IID_IArchiveExtractCallback", sz::IID_IArchiveExtractCallback}}) {
            const sz::GUID* exported = exported_iid(name);
            // A missing symbol is accepted; only an exported identifier that differs rejects the
            // file.
            if (exported != nullptr && !(*exported == iid)) {
                throw ArchiveError(ArchiveErrorKind::LibraryMissing,
                                   "7-Zip's library " + candidate.string() +
                                       " does not match the interfaces this program expects.");
            }
        }
        // Stored only after every check passes, so a rejected file is never shared.
        g_shared = lib;
        return lib;
    }
    throw ArchiveError(ArchiveErrorKind::LibraryMissing,
                       std::string("7-Zip's library ") + kLibraryName +
                           " was not found (tried: " + JoinPaths(candidates) + load_errors +
                           "). Install the Debian package " + kDebianPackage + ".");
}

SevenZipLibrary::~SevenZipLibrary() {
    if (handle_ != nullptr) {
        // Runs when the last shared_ptr handed out by Get is released.
        dlclose(handle_);
    }
}

void* SevenZipLibrary::CreateObject(const sz::GUID& clsid, const sz::GUID& iid) const {
    void* object = nullptr;
    const sz::HRESULT hr = create_object_(&clsid, &iid, &object);
    // A null object counts as failure even when the result is S_OK.
    if (hr != sz::S_OK || object == nullptr) {
        throw ArchiveError(ArchiveErrorKind::LibraryMissing, "7-Zip's library " + path_.string() +
                                                                 " cannot create the 7z handler (" +
                                                                 DescribeHresult(hr) + ").");
    }
    return object;
}

sz::BSTR SevenZipLibrary::AllocString(std::u16string_view text) const {
    // Each char16_t becomes one wchar_t, so a surrogate pair stays two units, as the BSTR
    // convention here requires.
    std::wstring wide(text.begin(), text.end());
    sz::BSTR out = sys_alloc_string_(wide.c_str());
    // The library wipes the strings it frees; do the same with our copy.
    std::fill(wide.begin(), wide.end(), L'\0');
    return out;
}

void SevenZipLibrary::FreeString(sz::BSTR text) const {
    // A null string is ignored, so callers may free without checking.
    if (text != nullptr) {
        sys_free_string_(text);
    }
}

void SevenZipLibrary::ClearVariant(sz::PROPVARIANT* value) const {
    variant_clear_(value);
}

std::u16string BstrToUtf16(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) {
        return out;
    }
    for (; *text != 0; ++text) {
        // Only the low 16 bits are kept, which drops anything a wider wchar_t might hold above one
        // UTF-16 unit.
        out.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(*text) & 0xFFFF));
    }
    return out;
}

std::string DescribeHresult(sz::HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    char hex[16];
    // "0x" plus eight hex digits and the terminator fit the 16-byte buffer.
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    // 0x88000000 with an errno in the low half is the form HresultFromErrno produces, so these
    // codes get the system's errno text.
    if ((code & 0xFFFF0000u) == 0x88000000u) {
        return std::string(hex) + ", " + std::strerror(static_cast<int>(code & 0xFFFF));
    }
    switch (hr) {
    case sz::E_OUTOFMEMORY:
        return std::string(hex) + ", out of memory";
    case sz::E_ABORT:
        return std::string(hex) + ", cancelled";
    case sz::E_NOTIMPL:
        return std::string(hex) + ", not implemented";
    default:
        return hex;
    }
}

} // namespace dln::archive
