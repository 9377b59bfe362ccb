#include "watch/reason_text.h"

#include <cstring>
#include <map>
#include <mutex>

#include "watch/text.h"

namespace wlanwatch {

namespace {

constexpr DWORD kTextCapacity = 512;

struct Texts {
  std::mutex mutex;
  std::map<WLAN_REASON_CODE, std::u16string> byCode;
};

Texts& Cache() {
  static Texts* texts = new Texts;  // never freed: environments end in any order
  return *texts;
}

}  // namespace

bool ReasonText(WLAN_REASON_CODE code, std::u16string* text) {
  Texts& texts = Cache();
  {
    std::lock_guard<std::mutex> lock(texts.mutex);
    auto found = texts.byCode.find(code);
    if (found != texts.byCode.end()) {
      *text = found->second;
      return true;
    }
  }
  WCHAR buffer[kTextCapacity] = {};
  if (WlanReasonCodeToString(code, kTextCapacity, buffer, nullptr) != ERROR_SUCCESS) return false;
  std::size_t length = Utf16Length(buffer, kTextCapacity);
  std::u16string found(length, u'\0');
  std::memcpy(&found[0], buffer, length * sizeof(WCHAR));
  std::lock_guard<std::mutex> lock(texts.mutex);
  *text = texts.byCode.emplace(code, std::move(found)).first->second;
  return true;
}

}  // namespace wlanwatch
