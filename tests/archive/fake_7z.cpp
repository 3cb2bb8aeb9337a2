// A stand-in for 7-Zip's library whose interfaces have the older layout (a
// virtual destructor in IUnknown): the loader must refuse it, not call it.
#include <cstdint>

extern "C" {

struct FakeVariant {
    std::uint16_t vt;
    std::uint16_t reserved[3];
    std::uint64_t value;
};

std::int32_t CreateObject(const void*, const void*, void** out) {
    *out = nullptr;
    return static_cast<std::int32_t>(0x80004005u);
}
wchar_t* SysAllocString(const wchar_t*) {
    return nullptr;
}
void SysFreeString(wchar_t*) {}
std::int32_t VariantClear(FakeVariant* v) {
    v->vt = 0;
    return 0;
}
#ifdef FAKE_HAS_MODULE_PROP
std::int32_t GetModuleProp(std::uint32_t id, FakeVariant* v) {
    v->vt = 19; // VT_UI4
    v->value = id == 0 ? 1 : (16u << 16) | 2u;
    return 0;
}
#endif
}
