#pragma once
// 7-Zip's library, loaded at run time. One loaded copy is shared by every
// archive object alive at the same time and unloaded after the last one.

#include "archive/sevenzip_abi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dln::archive {

class SevenZipLibrary {
public:
    // Loads (or shares) the library. Throws ArchiveError(LibraryMissing) with the
    // paths tried and the package that provides it.
    static std::shared_ptr<SevenZipLibrary> Get();

    // Where the library is looked for, in order: $DLN_7Z_LIBRARY alone when set,
    // else the program's own folder, then the Debian package's folder.
    static std::vector<std::filesystem::path> CandidatePaths();

    ~SevenZipLibrary();
    SevenZipLibrary(const SevenZipLibrary&) = delete;
    SevenZipLibrary& operator=(const SevenZipLibrary&) = delete;

    // Creates an object for clsid answering iid; throws ArchiveError(Failed).
    void* CreateObject(const sz::GUID& clsid, const sz::GUID& iid) const;
    // Strings the library frees itself must come from its own allocator.
    sz::BSTR AllocString(std::u16string_view text) const;
    void FreeString(sz::BSTR text) const;
    void ClearVariant(sz::PROPVARIANT* value) const;
    std::string Version() const { return version_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    SevenZipLibrary() = default;

    using CreateObjectFn = sz::HRESULT (*)(const sz::GUID*, const sz::GUID*, void**);
    using SysAllocStringFn = sz::BSTR (*)(const wchar_t*);
    using SysFreeStringFn = void (*)(sz::BSTR);
    using VariantClearFn = sz::HRESULT (*)(sz::PROPVARIANT*);

    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::string version_;
    CreateObjectFn create_object_ = nullptr;
    SysAllocStringFn sys_alloc_string_ = nullptr;
    SysFreeStringFn sys_free_string_ = nullptr;
    VariantClearFn variant_clear_ = nullptr;
};

// Owns one PROPVARIANT filled by the library and clears it with the library.
class PropVariant {
public:
    explicit PropVariant(const SevenZipLibrary& lib) : lib_(lib) { value_.vt = sz::VT_EMPTY; }
    ~PropVariant() { lib_.ClearVariant(&value_); }
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;
    sz::PROPVARIANT* operator&() { return &value_; }
    const sz::PROPVARIANT& operator*() const { return value_; }
    const sz::PROPVARIANT* operator->() const { return &value_; }

private:
    const SevenZipLibrary& lib_;
    sz::PROPVARIANT value_{};
};

// A BSTR's text as UTF-16 units (each wchar_t holds one unit).
std::u16string BstrToUtf16(const wchar_t* text);

// Text of an HRESULT for messages ("0x80004005"), with the system's words for
// the errno-based codes the library passes on.
std::string DescribeHresult(sz::HRESULT hr);

} // namespace dln::archive
