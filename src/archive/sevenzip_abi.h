/*
 * Declares, in the library's own binary layout, the types, constants and abstract interfaces this
 * program exchanges with 7-Zip's loaded library. GUIDs name interfaces for QueryInterface and the
 * library's object factory. PROPVARIANT carries tagged property values through GetProperty and
 * SetProperties, and the HRESULT constants are the results that interface methods return. Each
 * interface struct is a pure virtual class whose slots, inherited ones first, must match the
 * library's table exactly, because calls are dispatched by position and never by name.
 */
#pragma once
// The binary interface of 7-Zip's library (7z.so) as this program uses it:
// COM-style interfaces in the library's own layout (no virtual destructor in
// IUnknown; sevenzip_library.cpp checks that the loaded library agrees).
// Method order is binding: never reorder, insert or drop a method.

#include <cstdint>
#include <cstring>

namespace dln::archive::sz {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
// Every wchar_t holds one UTF-16 unit, whatever the width of wchar_t.
using BSTR = wchar_t*;

// S_FALSE is non-zero yet not a failure. Failures have the top bit set, which makes them negative
// as HRESULT, like every E_ constant below.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Field widths and order give the 16-byte binary GUID. A GUID can therefore be compared bytewise
// and read directly from an identifier the library exports.
struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    // memcmp over the whole struct is sound only because the static_assert below rules out padding
    // bytes.
    bool operator==(const GUID& other) const {
        return std::memcmp(this, &other, sizeof(GUID)) == 0;
    }
};
static_assert(sizeof(GUID) == 16);

// 7-Zip's interface identifiers are {23170F69-40C1-278A-0000-00gg00ss0000}.
constexpr GUID SevenZipIid(std::uint8_t group, std::uint8_t sub) {
    // group lands in the fourth byte of data4 and sub in the sixth. For example, SevenZipIid(0x06,
    // 0x60) has data4 {0, 0, 0, 0x06, 0, 0x60, 0, 0}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}

inline constexpr GUID IID_IUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Each identifier must equal the one compiled into the library. The loader compares three of them
// with the library's exported copies.
inline constexpr GUID IID_ISequentialInStream = SevenZipIid(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = SevenZipIid(0x03, 0x02);
inline constexpr GUID IID_IInStream = SevenZipIid(0x03, 0x03);
inline constexpr GUID IID_IOutStream = SevenZipIid(0x03, 0x04);
inline constexpr GUID IID_IProgress = SevenZipIid(0x00, 0x05);
inline constexpr GUID IID_ICryptoGetTextPassword = SevenZipIid(0x05, 0x10);
inline constexpr GUID IID_ICryptoGetTextPassword2 = SevenZipIid(0x05, 0x11);
inline constexpr GUID IID_ISetProperties = SevenZipIid(0x06, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = SevenZipIid(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = SevenZipIid(0x06, 0x20);
inline constexpr GUID IID_IInArchive = SevenZipIid(0x06, 0x60);
inline constexpr GUID IID_IArchiveUpdateCallback = SevenZipIid(0x06, 0x80);
inline constexpr GUID IID_IOutArchive = SevenZipIid(0x06, 0xA0);

// Format class identifier of 7z archives.
inline constexpr GUID CLSID_Format7z{
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// The vt tag of a PROPVARIANT, which names the union member that is valid. Readers check it before
// touching the union, as the loader does with VT_UI4.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_FILETIME = 64,
};

struct FILETIME {
    std::uint32_t low;
    std::uint32_t high;
};

// The three reserved fields pad the 2-byte tag to 8 bytes, so the union starts at offset 8. With
// an 8-byte union the whole is 16 bytes, which the static_assert pins.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t reserved1, reserved2, reserved3;
    union {
        std::int16_t boolVal; // VT_BOOL: -1 true, 0 false
        std::uint32_t ulVal;
        std::int32_t lVal;
        std::uint64_t uhVal;
        std::int64_t hVal;
        // A BSTR here belongs to the variant, so clearing must go through the library's
        // VariantClear so that its own allocator frees it.
        BSTR bstrVal;
        FILETIME filetime;
    };
};
static_assert(sizeof(PROPVARIANT) == 16);

// Property identifiers.
enum : PROPID {
    // These values are fixed by the library. GetProperty and GetArchiveProperty take them and
    // answer in a PROPVARIANT whose vt must be checked.
    kpidPath = 3,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidAttrib = 9,
    kpidMTime = 12,
    kpidEncrypted = 15,
    kpidIsAnti = 21,
    kpidPhySize = 44,
    kpidPosixAttrib = 53,
    kpidErrorFlags = 71,
    kpidWarningFlags = 72,
};

// Error flags of an archive (kpidErrorFlags).
enum : std::uint32_t {
    // Each flag is a distinct bit, so one kpidErrorFlags value can report several conditions at
    // once and is tested with bitwise AND.
    kErrorFlagIsNotArc = 1u << 0,
    kErrorFlagHeadersError = 1u << 1,
    kErrorFlagEncryptedHeadersError = 1u << 2,
    kErrorFlagUnavailableStart = 1u << 3,
    kErrorFlagUnconfirmedStart = 1u << 4,
    kErrorFlagUnexpectedEnd = 1u << 5,
    kErrorFlagDataAfterEnd = 1u << 6,
    kErrorFlagUnsupportedMethod = 1u << 7,
    kErrorFlagUnsupportedFeature = 1u << 8,
    kErrorFlagDataError = 1u << 9,
    kErrorFlagCrcError = 1u << 10,
};

// Ask modes of IArchiveExtractCallback::GetStream.
enum : std::int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };

// Operation results of IArchiveExtractCallback::SetOperationResult.
enum : std::int32_t {
    // Unlike the error flags, these are plain numbers, one per SetOperationResult call, not bits.
    kOpOK = 0,
    kOpUnsupportedMethod = 1,
    kOpDataError = 2,
    kOpCRCError = 3,
    kOpUnavailable = 4,
    kOpUnexpectedEnd = 5,
    kOpDataAfterEnd = 6,
    kOpIsNotArc = 7,
    kOpHeadersError = 8,
    kOpWrongPassword = 9,
};

// Windows attribute bits the library reports and expects.
enum : std::uint32_t {
    // These bits are combined with OR in one kpidAttrib value.
    kAttribReadOnly = 0x1,
    kAttribDirectory = 0x10,
    kAttribArchive = 0x20,
    kAttribReparsePoint = 0x400,
    kAttribUnixExtension = 0x8000, // the high 16 bits hold st_mode
};

// The interfaces. Destructors are protected: objects end through Release.
struct IUnknown {
    // On success, out receives the object viewed as iid. E_NOINTERFACE answers an identifier the
    // object does not implement.
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
    // processed receives the count actually transferred, which can be smaller than size.
    virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;

protected:
    ~ISequentialInStream() = default;
};

// Deriving from ISequentialInStream puts Seek after Read in the table, as the library expects.
struct IInStream : ISequentialInStream {
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) = 0;

protected:
    ~IInStream() = default;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;

protected:
    ~ISequentialOutStream() = default;
};

// SetSize follows Seek, and swapping the two would send each call to the other method.
struct IOutStream : ISequentialOutStream {
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;

protected:
    ~IOutStream() = default;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* completed) = 0;

protected:
    ~IProgress() = default;
};

// Its counters come in two pointers, files and bytes, so it derives from IUnknown and cannot share
// IProgress's slots.
struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

struct ICryptoGetTextPassword : IUnknown {
    // The password comes back as a BSTR the library frees, so it must be allocated through
    // SevenZipLibrary::AllocString.
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

struct ICryptoGetTextPassword2 : IUnknown {
    // passwordIsDefined lets the callback answer that no password exists at all, as distinct from
    // an empty one.
    virtual HRESULT CryptoGetTextPassword2(std::int32_t* passwordIsDefined, BSTR* password) = 0;

protected:
    ~ICryptoGetTextPassword2() = default;
};

// Inherits IProgress, so SetTotal and SetCompleted occupy the slots before GetStream.
struct IArchiveExtractCallback : IProgress {
    // askMode is one of the kAsk values above.
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** outStream,
                              std::int32_t askMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askMode) = 0;
    // result is one of the kOp values above.
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                         IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t* numItems) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
    // indices names numItems items. A non-zero testMode decodes without writing data out.
    virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t numItems,
                            std::int32_t testMode, IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t* numProps) = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* propID,
                                    VARTYPE* varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t* numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* propID,
                                           VARTYPE* varType) = 0;

protected:
    ~IInArchive() = default;
};

struct IArchiveUpdateCallback : IProgress {
    // newData and newProps say, per item, whether content and properties are new. indexInArchive
    // refers to an item of an existing archive.
    virtual HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* newData,
                                      std::int32_t* newProps, std::uint32_t* indexInArchive) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream** inStream) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;

protected:
    ~IArchiveUpdateCallback() = default;
};

struct IOutArchive : IUnknown {
    // numItems is how many items the update callback is asked about, indexed from 0.
    virtual HRESULT UpdateItems(ISequentialOutStream* outStream, std::uint32_t numItems,
                                IArchiveUpdateCallback* callback) = 0;
    virtual HRESULT GetFileTimeType(std::uint32_t* type) = 0;

protected:
    ~IOutArchive() = default;
};

struct ISetProperties : IUnknown {
    // names and values are parallel arrays of numProps entries each.
    virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                  std::uint32_t numProps) = 0;

protected:
    ~ISetProperties() = default;
};

} // namespace dln::archive::sz
