/* How the stand-in carries a reason that is not a WLAN_REASON_CODE: an IEEE
 * 802.11 reason or status code (nl80211), in a range that Windows' own
 * reason codes never use. Both the stand-in and the watcher include this,
 * on every OS, so that one decoding serves Windows and the stand-in. */
#ifndef WLAN_WATCH_STANDIN_REASON_H
#define WLAN_WATCH_STANDIN_REASON_H

/* 0x7F0000nn..: bits 0-15 the IEEE 802.11 code, bit 16 set when the peer
 * (the access point) sent it, bit 17 set for a status code (a refused
 * association) rather than a reason code (a disconnection). */
#define WLAN_STANDIN_REASON_IEEE80211_MASK 0xFF000000u
#define WLAN_STANDIN_REASON_IEEE80211 0x7F000000u
#define WLAN_STANDIN_REASON_BY_PEER 0x00010000u
#define WLAN_STANDIN_REASON_STATUS 0x00020000u
#define WLAN_STANDIN_REASON_CODE(value) ((value) & 0xFFFFu)
#define WLAN_STANDIN_IS_IEEE80211(value) \
  (((value) & WLAN_STANDIN_REASON_IEEE80211_MASK) == WLAN_STANDIN_REASON_IEEE80211)

#endif
