#!/busybox sh
# /init of the Wi-Fi test machine (see run-in-wifi-vm.sh): mounts the
# host's files, brings up the hwsim radios with an access point, a station
# and a second access point's interface (radios.sh, which the suite also
# uses to pull and replug them and to start the second access point),
# runs the command and powers off. Its status and the daemons' logs go to
# the exchange folder.

/busybox mkdir -p /bb
/busybox --install -s /bb
export PATH=/bb

mkdir -p /proc /sys /dev /run /tmp /exchange /kernel /usr /etc /var /root
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=755 tmpfs /run
mount -t tmpfs -o mode=1777 tmpfs /tmp

. /vm.conf

poweroff_now() {
  sync
  busybox poweroff -f
}

# Before the exchange folder is there, the console is all we have.
fail() {
  echo "wifi-vm: $*" >&2
  [ -d /exchange/. ] && echo "$*" >>/exchange/setup-error
  echo 125 >/exchange/status 2>/dev/null
  poweroff_now
}

for module in $(cat /modules/order); do
  insmod "/modules/$module" || fail "insmod $module failed"
done

p9=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$p9,ro,cache=loose" usr /usr || fail "cannot mount /usr"
mount -t 9p -o "$p9,ro,cache=loose" etc /etc || fail "cannot mount /etc"
mount -t 9p -o "$p9,ro" kernel /kernel || fail "cannot mount the kernel's modules"
mount -t 9p -o "$p9" exchange /exchange || fail "cannot mount the exchange folder"
mkdir -p "$REPO"
mount -t 9p -o "$p9,ro" repo "$REPO" || fail "cannot mount $REPO"
ln -s usr/bin /bin
ln -s usr/sbin /sbin
ln -s usr/lib /lib
[ -d /usr/lib64 ] && ln -s usr/lib64 /lib64
mkdir -p /var/lib /var/log /var/tmp
ln -s /run /var/run
export PATH=/usr/sbin:/usr/bin:/bb HOME=/root

# Modules come from the kernel's own tree, also when the kernel asks for
# one (the ciphers of a WPA2 link).
printf '#!/bb/sh\nexec /usr/sbin/modprobe -d /kernel "$@"\n' >/run/modprobe
chmod 755 /run/modprobe
echo /run/modprobe >/proc/sys/kernel/modprobe
ip link set lo up

export WIFI_VM=1 WIFI_VM_AP=wlan0 WIFI_VM_STA=wlan1 WIFI_VM_SSID=wlan-watch-vm
export WIFI_VM_AP2=wlan2 WIFI_VM_AP2_PHY=roam-ap
export WIFI_VM_HOSTAPD_CTRL=/run/hostapd WIFI_VM_WPA_CTRL=/run/wpa_supplicant
export WIFI_VM_EXCHANGE=/exchange WIFI_VM_RADIOS="$REPO/test/vm/radios.sh"
export WIFI_VM_HWSIM=/hwsim_radio
# wpa_supplicant's networks: the access points' own, and one with a wrong key.
export WIFI_VM_NETWORK=0 WIFI_VM_WRONG_KEY_NETWORK=1
passphrase=correct-horse-battery

mkdir -p /run/wifi
cat >/run/wifi/hostapd.conf <<EOF
interface=$WIFI_VM_AP
driver=nl80211
ctrl_interface=$WIFI_VM_HOSTAPD_CTRL
ssid=$WIFI_VM_SSID
hw_mode=g
channel=1
wpa=2
wpa_key_mgmt=WPA-PSK
rsn_pairwise=CCMP
wpa_passphrase=$passphrase
EOF
# The second access point of the same network, for roaming: started on
# demand (radios.sh second-ap start), so that elsewhere the station has one
# access point to choose from.
sed "s/^interface=.*/interface=$WIFI_VM_AP2/" /run/wifi/hostapd.conf >/run/wifi/hostapd-2.conf
cat >/run/wifi/wpa_supplicant.conf <<EOF
ctrl_interface=$WIFI_VM_WPA_CTRL
p2p_disabled=1
network={
	ssid="$WIFI_VM_SSID"
	key_mgmt=WPA-PSK
	psk="$passphrase"
	scan_freq=2412
	disabled=1
}
network={
	ssid="$WIFI_VM_SSID"
	key_mgmt=WPA-PSK
	psk="not-the-passphrase"
	scan_freq=2412
	disabled=1
}
EOF

"$WIFI_VM_RADIOS" up 2>>/exchange/setup-error || fail "the radios did not come up"

cd "$REPO" || fail "cannot enter $REPO"
/usr/bin/timeout -k 5 "$GUEST_TIMEOUT" /usr/bin/bash /exchange/cmd
echo $? >/exchange/status
dmesg >/exchange/dmesg.txt 2>/dev/null
poweroff_now
