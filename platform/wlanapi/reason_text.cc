// WlanReasonCodeToString: a text for the WLAN_REASON_CODE values, and for
// the IEEE 802.11 reason and status codes that the stand-in carries inside
// one (standin_reason.h). The texts are the stand-in's own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/event/wifi_text.h"
#include "standin_reason.h"
#include "wlanapi.h"

namespace {

struct Text {
  uint32_t code;
  const char* text;
};

constexpr Text kWlanReasons[] = {
    {WLAN_REASON_CODE_SUCCESS, "The operation succeeded."},
    {WLAN_REASON_CODE_UNKNOWN, "The reason is unknown."},
    {WLAN_REASON_CODE_NETWORK_NOT_COMPATIBLE, "The network is not compatible."},
    {WLAN_REASON_CODE_PROFILE_NOT_COMPATIBLE, "The profile is not compatible."},
    {WLAN_REASON_CODE_NO_AUTO_CONNECTION, "Automatic connection failed."},
    {WLAN_REASON_CODE_NOT_VISIBLE, "The network is not visible."},
    {WLAN_REASON_CODE_GP_DENIED, "Group policy denies the connection."},
    {WLAN_REASON_CODE_USER_DENIED, "The user denied the connection."},
    {WLAN_REASON_CODE_BSS_TYPE_NOT_ALLOWED, "The network type is not allowed."},
    {WLAN_REASON_CODE_IN_FAILED_LIST, "The network is on the list of failed networks."},
    {WLAN_REASON_CODE_IN_BLOCKED_LIST, "The network is on the list of blocked networks."},
    {WLAN_REASON_CODE_SSID_LIST_TOO_LONG, "The list of network names is too long."},
    {WLAN_REASON_CODE_CONNECT_CALL_FAIL, "The connect call failed."},
    {WLAN_REASON_CODE_SCAN_CALL_FAIL, "The scan call failed."},
    {WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE, "The network is not available."},
    {WLAN_REASON_CODE_PROFILE_CHANGED_OR_DELETED, "The profile was changed or deleted."},
    {WLAN_REASON_CODE_KEY_MISMATCH, "The key does not match."},
    {WLAN_REASON_CODE_USER_NOT_RESPOND, "The user did not respond."},
    {WLAN_REASON_CODE_UNSUPPORTED_SECURITY_SET_BY_OS,
     "The operating system does not support the security settings."},
    {WLAN_REASON_CODE_UNSUPPORTED_SECURITY_SET, "The security settings are not supported."},
    {WLAN_REASON_CODE_BSS_TYPE_UNMATCH, "The network type does not match."},
    {WLAN_REASON_CODE_PHY_TYPE_UNMATCH, "The radio type does not match."},
    {WLAN_REASON_CODE_DATARATE_UNMATCH, "The data rates do not match."},
    {WLAN_REASON_CODE_USER_CANCELLED, "The user cancelled the connection."},
    {WLAN_REASON_CODE_ASSOCIATION_FAILURE, "The association failed."},
    {WLAN_REASON_CODE_ASSOCIATION_TIMEOUT, "The association timed out."},
    {WLAN_REASON_CODE_PRE_SECURITY_FAILURE, "Security failed before it started."},
    {WLAN_REASON_CODE_START_SECURITY_FAILURE, "Security failed to start."},
    {WLAN_REASON_CODE_SECURITY_FAILURE, "Security failed."},
    {WLAN_REASON_CODE_SECURITY_TIMEOUT, "Security timed out."},
    {WLAN_REASON_CODE_ROAMING_FAILURE, "Roaming failed."},
    {WLAN_REASON_CODE_ROAMING_SECURITY_FAILURE, "Security failed while roaming."},
    {WLAN_REASON_CODE_ADHOC_SECURITY_FAILURE, "Security of the ad hoc network failed."},
    {WLAN_REASON_CODE_DRIVER_DISCONNECTED, "The driver disconnected."},
    {WLAN_REASON_CODE_DRIVER_OPERATION_FAILURE, "A driver operation failed."},
    {WLAN_REASON_CODE_IHV_NOT_AVAILABLE, "The vendor's service is not available."},
    {WLAN_REASON_CODE_IHV_NOT_RESPONDING, "The vendor's service does not respond."},
    {WLAN_REASON_CODE_DISCONNECT_TIMEOUT, "Disconnecting timed out."},
    {WLAN_REASON_CODE_INTERNAL_FAILURE, "An internal failure occurred."},
};

// IEEE Std 802.11, reason codes (deauthentication, disassociation).
constexpr Text kIeeeReasons[] = {
    {1, "Unspecified reason"},
    {2, "Previous authentication no longer valid"},
    {3, "Deauthenticated because sending station is leaving (or has left)"},
    {4, "Disassociated due to inactivity"},
    {5, "Disassociated because the access point is unable to handle all associated stations"},
    {6, "Class 2 frame received from nonauthenticated station"},
    {7, "Class 3 frame received from nonassociated station"},
    {8, "Disassociated because sending station is leaving (or has left) the BSS"},
    {9, "Station requesting (re)association is not authenticated with responding station"},
    {10, "Disassociated because the Power Capability element is unacceptable"},
    {11, "Disassociated because the Supported Channels element is unacceptable"},
    {12, "Disassociated due to BSS transition management"},
    {13, "Invalid element"},
    {14, "Message integrity code (MIC) failure"},
    {15, "4-way handshake timeout"},
    {16, "Group key handshake timeout"},
    {17,
     "Element in 4-way handshake different from (re)association request, probe response or "
     "beacon"},
    {18, "Invalid group cipher"},
    {19, "Invalid pairwise cipher"},
    {20, "Invalid AKMP"},
    {21, "Unsupported RSNE version"},
    {22, "Invalid RSNE capabilities"},
    {23, "IEEE 802.1X authentication failed"},
    {24, "Cipher suite rejected because of the security policy"},
    {25, "TDLS direct-link teardown: peer unreachable via the direct link"},
    {26, "TDLS direct-link teardown for unspecified reason"},
    {27, "Disassociated because session terminated by SSP request"},
    {28, "Disassociated because of lack of SSP roaming agreement"},
    {29, "Requested service rejected because of SSP cipher suite or AKM requirement"},
    {30, "Requested service not authorized in this location"},
    {31, "Traffic stream deleted: the access point lacks sufficient bandwidth after a change"},
    {32, "Disassociated for unspecified, QoS-related reason"},
    {33, "Disassociated because the access point lacks sufficient bandwidth for this station"},
    {34, "Disassociated because of excessive unacknowledged frames or poor channel conditions"},
    {35, "Disassociated because station is transmitting outside the limits of its TXOPs"},
    {36, "Requesting station is leaving the BSS (or resetting)"},
    {37, "Requesting station is no longer using the stream or session"},
    {38, "Requesting station received frames using a mechanism that was not set up"},
    {39, "Requested from peer station due to timeout"},
    {45, "Peer station does not support the requested cipher suite"},
    {46, "Disassociated because authorized access limit reached"},
    {47, "Disassociated due to external service requirements"},
    {48, "Invalid FT Action frame count"},
    {49, "Invalid pairwise master key identifier (PMKID)"},
    {50, "Invalid MDE"},
    {51, "Invalid FTE"},
};

// IEEE Std 802.11, status codes (a refused authentication or association).
constexpr Text kIeeeStatuses[] = {
    {0, "Successful"},
    {1, "Unspecified failure"},
    {5, "Security disabled"},
    {6, "Unacceptable lifetime"},
    {7, "Not in same BSS"},
    {10, "Cannot support all requested capabilities"},
    {11, "Reassociation denied: association cannot be confirmed"},
    {12, "Association denied for a reason outside the scope of the standard"},
    {13, "Responding station does not support the specified authentication algorithm"},
    {14, "Authentication transaction sequence number out of expected sequence"},
    {15, "Authentication rejected because of challenge failure"},
    {16, "Authentication rejected due to timeout waiting for next frame in sequence"},
    {17, "Association denied because the access point is unable to handle more stations"},
    {18, "Association denied: basic data rates not supported"},
    {22, "Association rejected because Spectrum Management capability is required"},
    {23, "Association rejected because the Power Capability element is unacceptable"},
    {24, "Association rejected because the Supported Channels element is unacceptable"},
    {25, "Association denied: short slot time not supported"},
    {27, "Association denied: HT features not supported"},
    {28, "R0KH unreachable"},
    {30, "Association request rejected temporarily; try again later"},
    {31, "Robust management frame policy violation"},
    {32, "Unspecified, QoS-related failure"},
    {33, "Association denied: insufficient bandwidth for QoS"},
    {34, "Association denied due to excessive frame loss rates or poor channel conditions"},
    {35, "Association denied: QoS not supported"},
    {37, "The request has been declined"},
    {38, "The request has not been successful as one or more parameters have invalid values"},
    {40, "Invalid element"},
    {41, "Invalid group cipher"},
    {42, "Invalid pairwise cipher"},
    {43, "Invalid AKMP"},
    {44, "Unsupported RSNE version"},
    {45, "Invalid RSNE capabilities"},
    {46, "Cipher suite rejected because of security policy"},
    {49, "Destination station not present within this BSS"},
    {50, "Destination station is not a QoS station"},
    {51, "Association denied because the listen interval is too large"},
    {52, "Invalid FT Action frame count"},
    {53, "Invalid PMKID"},
};

template <std::size_t N>
const char* Find(const Text (&table)[N], uint32_t code) {
  for (const Text& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

std::string TextOf(DWORD reason) {
  char buffer[96];
  if (WLAN_STANDIN_IS_IEEE80211(reason)) {
    const uint32_t code = WLAN_STANDIN_REASON_CODE(reason);
    const bool status = (reason & WLAN_STANDIN_REASON_STATUS) != 0;
    const char* known = status ? Find(kIeeeStatuses, code) : Find(kIeeeReasons, code);
    if (known != nullptr) return known;
    (void)std::snprintf(buffer, sizeof buffer, "IEEE 802.11 %s code %u",
                        status ? "status" : "reason", static_cast<unsigned>(code));
    return buffer;
  }
  const char* known = Find(kWlanReasons, reason);
  if (known != nullptr) return known;
  (void)std::snprintf(buffer, sizeof buffer, "Unknown reason code 0x%08X.",
                      static_cast<unsigned>(reason));
  return buffer;
}

}  // namespace

extern "C" {

DWORD WINAPI WlanReasonCodeToString(DWORD dwReasonCode, DWORD dwBufferSize, PWCHAR pStringBuffer,
                                    PVOID /*pReserved*/) {
  if (pStringBuffer == nullptr || dwBufferSize == 0) return ERROR_INVALID_PARAMETER;
  try {
    wifi::CopyUtf16(wifi::Utf8ToUtf16(TextOf(dwReasonCode)), pStringBuffer, dwBufferSize);
    return ERROR_SUCCESS;
  } catch (...) {
    pStringBuffer[0] = 0;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // extern "C"
