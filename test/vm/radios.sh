#!/bin/sh
# Inside the Wi-Fi test machine (see guest-init.sh, which sets the WIFI_VM_*
# variables and writes the daemons' configuration to /run/wifi):
#
#   radios.sh up    loads two mac80211_hwsim radios and starts the access
#                   point (hostapd) and the station (wpa_supplicant); adds a
#                   third radio ($WIFI_VM_AP2_PHY) with an access point's
#                   interface, $WIFI_VM_AP2, that nothing serves yet
#   radios.sh second-ap start | stop
#                   starts hostapd on $WIFI_VM_AP2 (the same network as the
#                   first access point: a station may roam between them), or
#                   stops it and turns the interface back into an access
#                   point's
#   radios.sh down  unloads mac80211_hwsim alone, as when a USB adapter is
#                   pulled (cfg80211 and mac80211 stay), then stops the
#                   daemons that served its radios
#   radios.sh down stack
#                   likewise, and unloads the Wi-Fi stack too (mac80211,
#                   cfg80211: nl80211 is gone until `up` loads them again)
#
# Exits 1 with the reason on stderr when a step fails or times out.

wait_for() { # seconds description command...
  seconds=$1 what=$2
  shift 2
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -le $((seconds * 5)) ] || fail "timed out waiting for $what"
    sleep 0.2
  done
}
fail() {
  echo "radios.sh: $*" >&2
  exit 1
}
has_state() { hostapd_cli -p "$WIFI_VM_HOSTAPD_CTRL" -i "${1:-$WIFI_VM_AP}" status | grep -q '^state=ENABLED'; }
answers() { wpa_cli -p "$WIFI_VM_WPA_CTRL" -i "$WIFI_VM_STA" ping | grep -q PONG; }
running() { [ -s "$1" ] && kill -0 "$(cat "$1")"; }
stopped() { ! running "$1"; }

case "$1" in
  up)
    /run/modprobe mac80211_hwsim radios=2 || fail "cannot load mac80211_hwsim"
    wait_for 20 "$WIFI_VM_AP and $WIFI_VM_STA" test -e "/sys/class/net/$WIFI_VM_STA"
    # Added through the driver's netlink commands rather than radios=3, so
    # that wlan0 and wlan1 stay the first two radios', and the third has no
    # station interface of its own at any moment.
    "$WIFI_VM_HWSIM" new "$WIFI_VM_AP2_PHY" --no-interface || fail "cannot add the third radio"
    iw phy "$WIFI_VM_AP2_PHY" interface add "$WIFI_VM_AP2" type __ap ||
      fail "cannot add $WIFI_VM_AP2"
    hostapd -B -t -P /run/hostapd.pid -f "$WIFI_VM_EXCHANGE/hostapd.log" /run/wifi/hostapd.conf ||
      fail "hostapd did not start"
    wait_for 30 "the access point" has_state
    wpa_supplicant -B -t -i "$WIFI_VM_STA" -D nl80211 -c /run/wifi/wpa_supplicant.conf \
      -P /run/wpa_supplicant.pid -f "$WIFI_VM_EXCHANGE/wpa_supplicant.log" ||
      fail "wpa_supplicant did not start"
    wait_for 30 "the station" answers
    ;;
  second-ap)
    case "$2" in
      start)
        hostapd -B -t -P /run/hostapd-2.pid -f "$WIFI_VM_EXCHANGE/hostapd-2.log" /run/wifi/hostapd-2.conf ||
          fail "the second hostapd did not start"
        wait_for 30 "the second access point" has_state "$WIFI_VM_AP2"
        ;;
      stop)
        if running /run/hostapd-2.pid; then kill "$(cat /run/hostapd-2.pid)"; fi
        wait_for 10 "the second hostapd to end" stopped /run/hostapd-2.pid
        rm -f /run/hostapd-2.pid
        # hostapd leaves its interface a station.
        ip link set "$WIFI_VM_AP2" down
        iw dev "$WIFI_VM_AP2" set type __ap || fail "cannot turn $WIFI_VM_AP2 back"
        ;;
      *) fail "usage: radios.sh second-ap start | stop" ;;
    esac
    ;;
  down)
    rmmod mac80211_hwsim || fail "cannot unload mac80211_hwsim"
    wait_for 20 "the radios to go" test ! -e "/sys/class/net/$WIFI_VM_AP"
    for pidfile in /run/hostapd.pid /run/hostapd-2.pid /run/wpa_supplicant.pid; do
      if running "$pidfile"; then kill "$(cat "$pidfile")"; fi
      wait_for 10 "$pidfile to end" stopped "$pidfile"
      rm -f "$pidfile"
    done
    if [ "$2" = stack ]; then
      rmmod mac80211 cfg80211 || fail "cannot unload the Wi-Fi stack"
    fi
    ;;
  *)
    fail "usage: radios.sh up | second-ap start | second-ap stop | down [stack]"
    ;;
esac
