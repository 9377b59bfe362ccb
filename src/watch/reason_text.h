// reason.text of records: WlanReasonCodeToString's text for a reason code,
// asked once per code.
#pragma once

#include <string>

#include "wlan/native_wifi.h"

namespace wlanwatch {

// JS threads. False when the system has no text for it.
bool ReasonText(WLAN_REASON_CODE code, std::u16string* text);

}  // namespace wlanwatch
