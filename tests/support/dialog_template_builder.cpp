#include "tests/support/dialog_template_builder.h"

#include <cstring>

namespace lvp_test {

namespace {

class Writer {
 public:
  void Word(WORD v) { Put(&v, 2); }
  void Dword(DWORD v) { Put(&v, 4); }
  void Short(short v) { Put(&v, 2); }
  void Byte(BYTE v) { Put(&v, 1); }
  void String(const std::u16string& s) {
    for (char16_t c : s) Word((WORD)c);
    Word(0);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<uint32_t> Done() {
    Align();
    std::vector<uint32_t> out(bytes_.size() / 4);
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }

 private:
  void Put(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<BYTE> bytes_;
};

}  // namespace

std::vector<uint32_t> BuildDialogTemplate(const DialogSpec& spec) {
  Writer w;
  if (spec.extended) {
    w.Word(1);
    w.Word(0xFFFF);
    w.Dword(0);  // help id
    w.Dword(spec.exStyle);
    w.Dword(spec.style);
  } else {
    w.Dword(spec.style);
    w.Dword(spec.exStyle);
  }
  w.Word((WORD)spec.items.size());
  w.Short(spec.x);
  w.Short(spec.y);
  w.Short(spec.cx);
  w.Short(spec.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(spec.title);
  if (spec.style & DS_SETFONT) {
    w.Word(spec.pointSize);
    if (spec.extended) {
      w.Word(400);  // weight
      w.Byte(0);    // italic
      w.Byte(1);    // default charset
    }
    w.String(spec.face);
  }
  for (const DialogItemSpec& item : spec.items) {
    w.Align();
    if (spec.extended) {
      w.Dword(0);
      w.Dword(item.exStyle);
      w.Dword(item.style);
    } else {
      w.Dword(item.style);
      w.Dword(item.exStyle);
    }
    w.Short(item.x);
    w.Short(item.y);
    w.Short(item.cx);
    w.Short(item.cy);
    if (spec.extended)
      w.Dword(item.id);
    else
      w.Word((WORD)item.id);
    if (item.classAtom) {
      w.Word(0xFFFF);
      w.Word(item.classAtom);
    } else {
      w.String(item.className);
    }
    if (item.titleOrdinal) {
      w.Word(0xFFFF);
      w.Word(item.titleOrdinal);
    } else {
      w.String(item.title);
    }
    w.Word(0);  // no creation data
  }
  return w.Done();
}

}  // namespace lvp_test
