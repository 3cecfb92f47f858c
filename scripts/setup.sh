#!/bin/sh
# Installs the Debian packages that building and testing Vornic need.
# Idempotent and quiet when everything is already there.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
libpcre2-dev libicu-dev libxxhash-dev nlohmann-json3-dev libpugixml-dev sqlite3
qt6-base-dev tzdata locales poppler-utils fonts-dejavu-core
qt6-webengine-dev libfluidsynth-dev libasound2-dev fluid-soundfont-gm xvfb xauth fonts-liberation2
shared-mime-info desktop-file-utils mold bindfs fuse3 sshfs socat openssh-sftp-server ntfs-3g xdotool
btrfs-progs exfat-fuse exfatprogs libxcb1-dev python3"
# mold links the test programs in a fraction of the system linker's time.
# bindfs (over fuse3) mirrors a folder as a file system in user space, which
# takes no rename flags, for the transactions' tests (skipped where the
# machine has no usable /dev/fuse); sshfs mounts a folder through the SFTP
# server behind socat on a loopback port (no ssh login), a file system that
# also gives each path its own inode number; ntfs-3g mounts a foreign
# disk's file system from an image file; btrfs-progs makes a copy-on-write
# file system on an image file, for the test of a file written in place on
# a full disk (mounted as root through a loop device, else skipped);
# exfat-fuse and exfatprogs make and mount a removable disk's file system,
# which keeps no modes, on an image file (the same way).
# xdotool presses keys in a window under Xvfb, for the test that quits the
# sanitizer build's program as a user does.
# libxcb1-dev: the program watches its X display through a connection of
# its own, made before the toolkit's, to end with status 1 where it goes.
# python3 runs the bare X clients that set out the server's slots for the
# test of a display whose server closes the watch last.
# g++ brings libgcc-12-dev, whose libbacktrace (base/RaiseSite.cpp) names the
# frames of the last-resort report.

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # A machine often runs an install of its own at boot (automatic
  # upgrades): apt waits up to ten minutes for it rather than fail. The
  # install waits for dpkg's lock itself; the update takes the package
  # lists' lock, which that option does not cover: it is tried again
  # while another process holds that lock.
  tries=0
  until out=$($SUDO env LC_ALL=C apt-get -o DPkg::Lock::Timeout=600 update -q 2>&1); do
    case "$out" in
      *"Could not get lock"*) ;;
      *) tries=600 ;;
    esac
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ]; then
      printf '%s\n' "$out" >&2
      exit 1
    fi
    sleep 1
  done
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends $missing >/dev/null
fi

# The locale test runs the core under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null 2>&1 || true
  fi
fi
