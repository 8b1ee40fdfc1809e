#!/usr/bin/env bash
# Runs the README's commands on the other Debian release Vellora supports (13 on
# a Debian 12 machine, 12 on a Debian 13 one) in a debootstrap chroot. The chroot
# reaches the same registries as this machine: its apt entries with the suite
# names changed, its resolver, trust store and pip configuration. Python 3.12 is
# this machine's pyenv, mounted read-only; where none of it runs on the other
# release, only the C++ engine tests run there, and this says so.
#
# Usage: scripts/other-release.sh             set-up, main example, then the tests
#        scripts/other-release.sh -- CMD...   CMD in the chroot's copy of this tree
#                                             (after one plain run, or -- bash scripts/setup.sh)
# Environment:
#   VELLORA_CHROOT_ENGINE_ONLY=1  take the road for a release where no Python 3.12
#                                 runs: set-up --system-only and the C++ tests only
# Needs root. The chroot is kept in ${XDG_CACHE_HOME:-~/.cache}/vellora/chroot/CODENAME
# and reused. Past the lock, the script runs again in mount and PID namespaces of
# its own, so that the kernel ends each of the run's mounts and processes with it,
# however it ends, and none of those mounts ever shows on this machine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

say() { echo "other-release: $*"; }
die() { echo "other-release: $*" >&2; exit 1; }

cmd=()
case "${1:-}" in
    "") ;;
    --) shift; [ $# -gt 0 ] || die "usage: $0 [-- CMD...]"; cmd=("$@") ;;
    *) echo "usage: $0 [-- CMD...]" >&2; exit 2 ;;
esac

[ "$(id -u)" -eq 0 ] || die "needs root: debootstrap, chroot and mount"

# The host's release, read now: the same checkout runs on either.
host_id=$(. /etc/os-release && echo "${ID:-}")
host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$host_id/$host" in
    debian/bookworm) other=trixie; other_name="Debian 13" ;;
    debian/trixie) other=bookworm; other_name="Debian 12" ;;
    *) die "runs on Debian 12 or 13, not ${host_id:-?} ${host:-?}" ;;
esac

# Resolved once: /proc/mounts names the real path, whatever symlink or slash led here.
base=${XDG_CACHE_HOME:-$HOME/.cache}/vellora/chroot
mkdir -p "$base/logs/$other"
base=$(cd "$base" && pwd -P)
root=$base/$other
marker=$root/.vellora-chroot-ready
logs=$base/logs/$other
copy_in=/root/vellora            # the tree's copy, as the chroot sees it
copy=$root$copy_in

# Mount points at or under $1, in the order /proc/mounts lists them (octal escapes decoded).
mounts_under() {
    local dir=$1 target
    while read -r _ target _; do
        target=$(printf '%b' "$target")
        case "$target" in "$dir" | "$dir"/*) echo "$target" ;; esac
    done < /proc/mounts
}

# --- on this machine: the lock, then the rest in namespaces of its own --------------

if [ -z "${VELLORA_CHROOT_NAMESPACE:-}" ]; then
    # One run at a time per chroot. Every process of the run inherits the lock, so
    # the next run starts only once the last of them has gone.
    exec 9>"$base/.$other.lock"
    if ! flock -n 9; then
        say "waiting for another run of this script to release $root"
        flock 9
    fi
    # This script never mounts here: anything below the chroot is someone else's,
    # and would be written through or emptied by the run.
    left=$(mounts_under "$root")
    if [ -n "$left" ]; then
        die "mounted below $root on this machine, not by this run: $(echo "$left" | paste -sd' '); unmount them (umount -R) and run again"
    fi
    # setpriv: if this shell dies, even by SIGKILL, unshare does, and --kill-child
    # then takes the namespace's first process, whose end ends all inside.
    ns_run=(env VELLORA_CHROOT_NAMESPACE=1 setpriv --pdeathsig KILL
            unshare --mount --propagation private --pid --fork --kill-child --mount-proc
            "$BASH" "${BASH_SOURCE[0]}")
    [ ${#cmd[@]} -eq 0 ] || ns_run+=(-- "${cmd[@]}")
    if [ ${#cmd[@]} -gt 0 ] && [ -t 0 ]; then
        # From a terminal in the foreground, so that CMD can read it.
        "${ns_run[@]}" && exit 0 || exit $?
    fi
    # With job control on: without it, bash starts a background command with SIGINT
    # ignored, and the namespace's first process could not trap it.
    set -m
    "${ns_run[@]}" < /dev/null &
    ns=$!
    set +m
    # unshare ignores INT and TERM: the signal goes to the namespace's first
    # process, and if that has not ended in 10 s, SIGKILL to unshare ends it.
    stop() {
        local first="" state
        trap '' INT TERM HUP
        { read -r first _ < "/proc/$ns/task/$ns/children"; } 2>/dev/null || true
        [ -z "$first" ] || kill -s "$1" "$first" 2>/dev/null || true
        for _ in $(seq 100); do
            state=$(cut -d' ' -f3 "/proc/$ns/stat" 2>/dev/null || echo Z)
            [ "$state" != Z ] || break
            sleep 0.1
        done
        kill -KILL "$ns" 2>/dev/null || true
        wait "$ns" 2>/dev/null || true
        exit "$2"
    }
    trap 'stop INT 130' INT
    trap 'stop TERM 143' TERM
    trap 'stop HUP 129' HUP
    wait "$ns" && exit 0 || exit $?
fi

# --- inside the namespaces: what is mounted from here on ends with the run ----------

[ "$$" -eq 1 ] || die "VELLORA_CHROOT_NAMESPACE is set outside the script's own namespaces"

# The message goes to fd 8: a signal can come while a command's output goes to a log.
# Ending this process ends every other one in the namespace.
exec 8>&2
on_signal() {
    trap '' INT TERM HUP
    echo "other-release: stopped by SIG$1" >&8
    exit "$2"
}
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

# rm -rf that refuses while anything is mounted below: a bind mount of the same file
# system is no other file system to --one-file-system.
safe_rm() {
    local p
    for p in "$@"; do
        [ -e "$p" ] || [ -L "$p" ] || continue
        if [ -n "$(mounts_under "$p")" ]; then
            die "not removing $p: still mounted below it: $(mounts_under "$p" | tr '\n' ' ')"
        fi
        rm -rf --one-file-system -- "$p"
    done
}

# Runs "$@" in the background and waits for it: bash runs a trap only between
# foreground commands, and this way it runs at once.
run() {
    "$@" < /dev/null &
    wait $!
}

# The text on stdin with this machine's apt URIs masked: one may carry a user and
# a password, and apt's and debootstrap's logs name them.
hide_uris() {
    URIS=$uri_list awk 'BEGIN { n = split(ENVIRON["URIS"], u, "\n") }
        { for (i = 1; i <= n; i++)
              if (u[i] != "") while ((p = index($0, u[i])) > 0)
                  $0 = substr($0, 1, p - 1) "<apt source>" substr($0, p + length(u[i]))
          print; fflush() }'
}

# Runs "$@" with its output in log file $1; on failure shows the log's tail.
run_logged() {
    local log=$1 rc=0
    shift
    run "$@" > "$log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
        { echo "other-release: failed ($rc): $*; last lines of $log:"; tail -n 40 "$log"; } \
            | hide_uris >&2
    fi
    return "$rc"
}

bind() {  # bind SRC [ro]: SRC at the same path inside the chroot
    local src=$1 dst=$root$1 mode=${2:-rw}
    if [ -d "$src" ]; then mkdir -p "$dst"; else mkdir -p "$(dirname "$dst")"; : >> "$dst"; fi
    mount --bind "$src" "$dst"
    if [ "$mode" = ro ]; then
        mount -o remount,bind,ro "$dst"
        findmnt -rno OPTIONS --mountpoint "$dst" | tr ',' '\n' | grep -qx ro \
            || die "$dst did not become read-only"
    fi
}

# --- the host's apt entries for the other release ------------------------------------

# One line per entry of type deb: URI, suites, components, Signed-By (path or "inline").
host_entries() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v OFS='\t' '
            function flush(   n, u, i) {
                if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no") {
                    n = split(uris, u, /[ \t]+/)
                    for (i = 1; i <= n; i++) if (u[i] != "") print u[i], suites, comps, signed
                }
                types = uris = suites = comps = signed = enabled = key = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ {
                if (key == "signed-by") signed = "inline"
                else if (key == "uris") uris = uris " " $0
                else if (key == "suites") suites = suites " " $0
                else if (key == "components") comps = comps " " $0
                next
            }
            {
                i = index($0, ":"); key = tolower(substr($0, 1, i - 1)); v = substr($0, i + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", v)
                if (key == "types") types = v; else if (key == "uris") uris = v
                else if (key == "suites") suites = v; else if (key == "components") comps = v
                else if (key == "signed-by") signed = v; else if (key == "enabled") enabled = v
            }
            END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v OFS='\t' '
            { sub(/#.*/, "") }
            $1 == "deb" {
                line = $0; opts = ""
                if (match(line, /\[[^]]*\]/)) {
                    opts = substr(line, RSTART + 1, RLENGTH - 2)
                    line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
                }
                n = split(line, w, /[ \t]+/); j = 0
                for (i = 1; i <= n; i++) if (w[i] != "") f[++j] = w[i]
                if (j < 3) next
                comps = ""; for (i = 4; i <= j; i++) comps = comps (comps ? " " : "") f[i]
                signed = ""
                if (match(opts, /signed-by=[^ \t]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
                print f[2], f[3], comps, signed
            }' "$f"
    done
}

sources_text=""
mirror=""; mirror_comps=""; keyring=""; main_index=""
have_updates=false; have_security=false
keyrings=()                     # Signed-By files the chroot needs
para_uri=(); para_suites=(); para_comps=(); para_signed=()
while IFS=$'\t' read -r uri suites comps signed; do
    mapped=""
    for s in $suites; do
        case "$s" in
            "$host") mapped+=" $other" ;;
            "$host-updates") mapped+=" $other-updates"; have_updates=true ;;
            "$host-security") mapped+=" $other-security"; have_security=true ;;
        esac
    done
    [ -n "$mapped" ] || continue
    i=${#para_uri[@]}
    para_uri[i]=$uri; para_suites[i]=${mapped# }; para_comps[i]=${comps:-main}; para_signed[i]=""
    case "$signed" in /*) [ -f "$signed" ] && { para_signed[i]=$signed; keyrings+=("$signed"); } ;; esac
    if [ -z "$mirror" ] && [[ " $mapped " == *" $other "* ]]; then
        mirror=$uri; mirror_comps=${comps:-main}; keyring=${para_signed[i]}; main_index=$i
    fi
done < <(host_entries)
[ -n "$mirror" ] || die "no apt entry for $host in this machine's sources: nothing to take a mirror from"
$have_updates || para_suites[main_index]+=" $other-updates"
if ! $have_security; then
    # Debian's own layout puts the security archive beside the main one.
    case "$mirror" in
        */debian | */debian/)
            i=${#para_uri[@]}
            para_uri[i]=${mirror%/}-security; para_suites[i]=$other-security
            para_comps[i]=$mirror_comps; para_signed[i]=$keyring
            say "no $host-security entry on this machine; $other-security from the archive beside $other's mirror" ;;
        *) say "warning: no $host-security entry on this machine, and its mirror has not Debian's layout: $other runs without $other-security" ;;
    esac
fi
for i in "${!para_uri[@]}"; do
    sources_text+="Types: deb
URIs: ${para_uri[i]}
Suites: ${para_suites[i]}
Components: ${para_comps[i]}
${para_signed[i]:+Signed-By: ${para_signed[i]}
}
"
done
# Each URI as written and as apt shows it (without the user and password), the
# longest first: a mirror's -security archive is masked whole.
uri_list=$(for u in "${para_uri[@]}"; do
               u=${u%/}; echo "$u"; echo "$u" | sed -E 's#^([^:/]+://)[^/@]*@#\1#'
           done | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)

# --- the chroot ----------------------------------------------------------------------

started=$SECONDS
if [ ! -f "$marker" ]; then
    run_logged "$logs/apt-host.log" apt_install debootstrap
    if [ -e "$root" ]; then
        say "$root is half-made: making it again"
        safe_rm "$root"
    fi
    say "debootstrap $other (log: $logs/debootstrap.log)"
    run_logged "$logs/debootstrap.log" debootstrap --variant=minbase \
        --components="$(echo "$mirror_comps" | tr ' ' ',')" ${keyring:+--keyring="$keyring"} \
        "$other" "$root" "$mirror"
fi

# What this machine's administrator gives every system, copied in on every run so
# that a change on the host reaches the chroot.
copy_file() {  # copy_file PATH: the host's file (dereferenced) at the same path inside
    mkdir -p "$root$(dirname "$1")"
    cp -L --remove-destination "$1" "$root$1"
}
copy_tree() {  # copy_tree DIR: the host's directory, symlinks dereferenced, merged in
    mkdir -p "$root$1"
    tar -C "$1" -chf - . | tar -C "$root$1" -xf -
}

: > "$root/etc/apt/sources.list"
printf '%s' "$sources_text" > "$root/etc/apt/sources.list.d/debian.sources"
for k in "${keyrings[@]}"; do
    # A keyring the other release's own packages don't put there (Debian 13's
    # sources name debian-archive-keyring.pgp, which Debian 12 lacks).
    [ -e "$root$k" ] || copy_file "$k"
done
# The administrator's apt settings: the files no package owns.
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] || continue
    dpkg -S "$f" >/dev/null 2>&1 || copy_file "$f"
done
# No daemon starts inside: it would outlive the run and pin the mounts.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

copy_file /etc/resolv.conf
[ -f /etc/hosts ] && copy_file /etc/hosts
copy_tree /etc/ssl/certs
# A later update-ca-certificates inside keeps the site's own CAs.
[ -d /usr/local/share/ca-certificates ] && copy_tree /usr/local/share/ca-certificates

# pip's configuration files, and the variables that carry the rest of it.
chroot_env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
[ -n "${CI:-}" ] && chroot_env+=("CI=$CI")
pip_files=()
for f in /etc/pip.conf "$HOME/.config/pip/pip.conf" "$HOME/.pip/pip.conf" ${PIP_CONFIG_FILE:-}; do
    [ -f "$f" ] || continue
    pip_files+=("$f")
    case "$f" in
        "$HOME"/*) mkdir -p "$root/root/$(dirname "${f#"$HOME"/}")"
                   cp -L --remove-destination "$f" "$root/root/${f#"$HOME"/}" ;;
        *) copy_file "$f" ;;
    esac
done
if [ -d /etc/xdg/pip ]; then
    copy_tree /etc/xdg/pip
    for f in /etc/xdg/pip/*; do
        if [ -f "$f" ]; then pip_files+=("$f"); fi
    done
fi
ca_vars='^(SSL_CERT_FILE|SSL_CERT_DIR|[A-Z0-9_]*CA_BUNDLE|[A-Z0-9_]*CA_CERTS[A-Z0-9_]*|[A-Z0-9_]*SSL_CAINFO|[A-Z0-9_]*SSL_CERT_FILE|[A-Z0-9_]*SSL_ROOTS_FILE_PATH)$'
proxy_vars='^(http_proxy|https_proxy|no_proxy|all_proxy|HTTP_PROXY|HTTPS_PROXY|NO_PROXY|ALL_PROXY)$'
passed=()
while read -r name; do
    if [[ $name == PIP_* ]] || [[ $name =~ $ca_vars ]] || [[ $name =~ $proxy_vars ]]; then
        chroot_env+=("$name=${!name}")
        passed+=("$name")
    fi
done < <(compgen -e | sort)

# The local files and folders those name (a find-links folder, a file:// index, a
# certificate, a constraints file): files copied, folders mounted read-only.
referenced=()
path_keys='find-links|index-url|extra-index-url|cert|client-cert|constraint'
for f in "${pip_files[@]}"; do
    while read -r word; do referenced+=("$word"); done < <(awk -v keys="^($path_keys)$" '
        /^[ \t]*[#;]/ { next }
        /^[ \t]/ && on { n = split($0, w, /[ \t]+/); for (i = 1; i <= n; i++) if (w[i] != "") print w[i]; next }
        { on = 0 }
        /=/ { k = substr($0, 1, index($0, "=") - 1); gsub(/[ \t]/, "", k)
              if (k ~ keys) { on = 1; v = substr($0, index($0, "=") + 1)
                              n = split(v, w, /[ \t]+/); for (i = 1; i <= n; i++) if (w[i] != "") print w[i] } }' "$f")
done
for name in "${passed[@]}"; do
    key=$(echo "${name#PIP_}" | tr 'A-Z_' 'a-z-')
    if [[ $name =~ $ca_vars ]] || { [[ $name == PIP_* ]] && [[ $key =~ ^($path_keys)$ ]]; }; then
        for word in ${!name}; do referenced+=("$word"); done
    fi
done
pip_dirs=()
while IFS= read -r word; do
    word=${word#file://}
    case "$word" in /*) ;; *) continue ;; esac
    word=${word%/}
    # A simple index's pages link to files beside it.
    if [ "$(basename "$word")" = simple ]; then word=$(dirname "$word"); fi
    if [ -d "$word" ]; then
        case "$word" in /etc/* | /etc) copy_tree "$word" ;; *) pip_dirs+=("$word") ;; esac
    elif [ -f "$word" ]; then
        copy_file "$word"
    fi
done < <(printf '%s\n' "${referenced[@]}" | sort -u)

# Mounts for this run.
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys" 2>/dev/null || true
mount --bind /dev "$root/dev"
for d in /dev/pts /dev/shm; do
    if mountpoint -q "$d"; then mount --bind "$d" "$root$d"; fi
done
for d in $(printf '%s\n' "${pip_dirs[@]}" | sort -u); do
    bind "$d" ro
done

in_chroot() { chroot "$root" /usr/bin/env -i "${chroot_env[@]}" "$@"; }
apt_in_chroot() {
    in_chroot DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Options::=--force-confold "$@"
}

say "apt-get update and upgrade in $other (log: $logs/apt.log)"
# A run that ended mid-install left dpkg half-done.
[ ! -f "$marker" ] || run_logged "$logs/dpkg.log" in_chroot dpkg --configure -a
run_logged "$logs/apt.log" apt_in_chroot update
[ -f "$marker" ] || echo "$other" > "$marker"
run_logged "$logs/apt-upgrade.log" apt_in_chroot upgrade
say "$other_name chroot ready in $((SECONDS - started))s: $root"

# --- Python 3.12 ----------------------------------------------------------------------

pyenv_root=${PYENV_ROOT:-$HOME/.pyenv}
[ ! -d "$pyenv_root" ] || pyenv_root=$(cd "$pyenv_root" && pwd -P)
[ -z "${PYTHON:-}" ] || say "PYTHON is not used in the chroot: it takes a Python 3.12 from $pyenv_root"
python=""
why_no_python=""
check='import sys, venv, ensurepip, ssl, hashlib, zlib, bz2, lzma, ctypes, pyexpat, sqlite3
sys.exit(sys.version_info[:2] != (3, 12))'

# The other release's packages for the libraries $1 (a Python) needs and the chroot
# lacks, named as this machine's packages that hold them (with or without the t64
# suffix, which one release has and the other not).
install_python_libs() {
    local py=$1 prefix sonames so pkgs=() p want=()
    prefix=$(dirname "$(dirname "$py")")
    sonames=$(in_chroot ldd "$py" "$prefix"/lib/libpython3.12.so* \
                  "$prefix"/lib/python3.12/lib-dynload/{_ssl,_hashlib,zlib,binascii,_bz2,_lzma,_ctypes,pyexpat,_sqlite3}.cpython-312*.so \
                  2>/dev/null | awk '/=> not found/ {print $1}' | sort -u || true)
    [ -n "$sonames" ] || return 1
    for so in $sonames; do
        while read -r p; do pkgs+=("$p"); done \
            < <(dpkg -S "*/$so" 2>/dev/null | awk -F': ' '{print $1}' | tr ', ' '\n\n' \
                | grep -E "^[^:]+(:$(dpkg --print-architecture))?$" | cut -d: -f1 \
                | grep -vE '^lib(32|x32|64)' || true)
    done
    for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
        for cand in "$p" "${p%t64}" "${p}t64"; do
            if in_chroot apt-cache show --no-all-versions "$cand" >/dev/null 2>&1; then
                want+=("$cand"); break
            fi
        done
    done
    [ ${#want[@]} -gt 0 ] || return 1
    say "libraries that $py needs: ${want[*]}"
    run_logged "$logs/apt-python.log" apt_in_chroot install --no-install-recommends "${want[@]}"
}

if [ -n "${VELLORA_CHROOT_ENGINE_ONLY:-}" ]; then
    why_no_python="VELLORA_CHROOT_ENGINE_ONLY is set"
elif [ ! -d "$pyenv_root/versions" ]; then
    why_no_python="no pyenv at $pyenv_root on this machine"
else
    bind "$pyenv_root" ro
    candidates=$(ls -d "$pyenv_root"/versions/3.12*/bin/python3.12 2>/dev/null | sort -rV || true)
    [ -n "$candidates" ] || why_no_python="no Python 3.12 in $pyenv_root/versions"
    for py in $candidates; do
        if in_chroot "$py" -c "$check" >/dev/null 2>&1 \
            || { install_python_libs "$py" && in_chroot "$py" -c "$check" >/dev/null 2>&1; }; then
            python=$py
            break
        fi
        why_no_python=$(in_chroot "$py" -c "$check" 2>&1 | tail -n 1 || true)
        say "$py does not run in $other: $why_no_python"
    done
fi

# --- the tree's copy ------------------------------------------------------------------

# The venv stays when it is for the same Python (setup.sh and test.sh reinstall
# the module from the tree anyway), and the build folders stay for an
# incremental build.
mkdir -p "$copy"
keep=(.venv build build-debian build-py)
# Without a Python that runs here the venv goes too: the shared configure step
# would take its cmake.
if [ -z "$python" ] || ! grep -qsx "home = $(dirname "$python")" "$copy/.venv/pyvenv.cfg"; then
    safe_rm "$copy/.venv"
fi
# The tree's files as the work tree has them, unpacked beside the copy, then put
# into it only where they differ, with the time of putting them there: a file
# written back with its own, older time would let an incremental build take an
# object made from another tree's file for up to date.
stage=$root/root/.vellora-tree
safe_rm "$stage"
mkdir -p "$stage"
tree_tar | tar -C "$stage" -xf -
kept=()
for k in "${keep[@]}"; do kept+=(-path "$copy/$k" -prune -o); done
# What the tree does not have (any more) goes.
while IFS= read -r -d '' f; do
    rel=${f#"$copy"/}
    [ -f "$stage/$rel" ] || [ -L "$stage/$rel" ] || safe_rm "$f"
done < <(find "$copy" -mindepth 1 "${kept[@]}" \( -type f -o -type l \) -print0)
while IFS= read -r -d '' f; do
    rel=${f#"$stage"/}
    if [ -L "$f" ]; then
        [ -L "$copy/$rel" ] && [ "$(readlink "$f")" = "$(readlink "$copy/$rel")" ] && continue
    elif [ -f "$copy/$rel" ] && [ ! -L "$copy/$rel" ] && cmp -s "$f" "$copy/$rel" &&
         [ "$(stat -c %a "$f")" = "$(stat -c %a "$copy/$rel")" ]; then
        continue
    fi
    mkdir -p "$(dirname "$copy/$rel")"
    safe_rm "$copy/$rel"
    cp -P --preserve=mode "$f" "$copy/$rel"
done < <(find "$stage" \( -type f -o -type l \) -print0)
safe_rm "$stage"

[ -n "$python" ] && chroot_env+=("PYTHON=$python")

# Runs a shell command line in the copy, inside the chroot.
in_copy() { in_chroot /bin/bash -c "cd $copy_in && $1"; }
# The same, its output shown as it comes and kept in test.log. As a pipeline, tee
# included, it ends only once all of it is out: nothing prints after the verdict.
in_copy_shown() { in_copy "$1" 2>&1 | tee "$logs/test.log" | hide_uris; }

if [ ${#cmd[@]} -gt 0 ]; then
    say "in $other_name: $(printf '%q ' "${cmd[@]}")"
    rc=0
    # From a terminal in the foreground, so that the command can read it.
    if [ -t 0 ]; then
        in_chroot /bin/bash -c "cd $copy_in && exec \"\$@\"" bash "${cmd[@]}" || rc=$?
    else
        run in_chroot /bin/bash -c "cd $copy_in && exec \"\$@\"" bash "${cmd[@]}" || rc=$?
    fi
    exit "$rc"
fi

pdfium_report() {
    local line
    line=$(in_chroot /bin/bash -c "
        v=\$(dpkg-query -W -f='\${Version}' libreoffice-core-nogui 2>/dev/null) || exit 0
        suite=\$(apt-cache policy libreoffice-core-nogui | awk -v v=\"\$v\" '
            \$1 == \"***\" && \$2 == v { on = 1; next }
            on && NF >= 3 && \$1 ~ /^[0-9]+\$/ { split(\$3, s, \"/\"); print s[1]; exit }
            on && \$1 !~ /^[0-9]+\$/ { exit }')
        d=\$(ls -d /root/.cache/vellora/pdfium-\"\$(echo \"\$v\" | tr ':~+' ___)\" 2>/dev/null)
        echo \"libreoffice-core-nogui \$v from \${suite:-?}, PDFium build \$(cat \"\$d/PDFIUM_BUILD\" 2>/dev/null || echo '?')\"
    " 2>/dev/null || true)
    say "$other_name: ${line:-libreoffice-core-nogui not installed}"
}

rc_setup=0
rc_test=0
if [ -n "$python" ]; then
    say "$other_name, Python $python"
    say "set-up and main example: bash scripts/setup.sh && .venv/bin/python examples/quickstart.py (log: $logs/setup.log)"
    run in_copy "bash scripts/setup.sh && .venv/bin/python examples/quickstart.py" \
        > "$logs/setup.log" 2>&1 || rc_setup=$?
    if [ "$rc_setup" -eq 0 ]; then
        # The main example's own output: what follows set-up's last line.
        sed -n '/^set-up done/,$p' "$logs/setup.log" | hide_uris
    else
        say "set-up or main example failed ($rc_setup); last lines of $logs/setup.log:"
        tail -n 60 "$logs/setup.log" | hide_uris
    fi
    pdfium_report
    say "tests: bash scripts/test.sh"
    run in_copy_shown "bash scripts/test.sh" || rc_test=$?
else
    say "$other_name: THE PYTHON SUITE WAS NOT RUN THERE: no Python 3.12 runs in $other ($why_no_python)"
    say "set-up: bash scripts/setup.sh --system-only (log: $logs/setup.log)"
    run in_copy "bash scripts/setup.sh --system-only" > "$logs/setup.log" 2>&1 || rc_setup=$?
    if [ "$rc_setup" -eq 0 ]; then
        tail -n 1 "$logs/setup.log" | hide_uris
    else
        say "set-up failed ($rc_setup); last lines of $logs/setup.log:"
        tail -n 60 "$logs/setup.log" | hide_uris
    fi
    pdfium_report
    if [ "$rc_setup" -eq 0 ]; then
        say "C++ engine tests with $other's cmake, ninja and python3"
        # With no venv, the shared configure step takes PATH's cmake, ninja and python3.
        run in_copy_shown "bash scripts/cmake-configure.sh build-debian -DVELLORA_BUILD_BINDINGS=OFF \
            && cmake --build build-debian && ctest --test-dir build-debian --output-on-failure -j \$(nproc)" \
            || rc_test=$?
    fi
fi

if [ "$rc_setup" -ne 0 ] || [ "$rc_test" -ne 0 ]; then
    say "$other_name: FAILED (set-up and main example: exit $rc_setup, tests: exit $rc_test)"
    exit 1
fi
if [ -n "$python" ]; then
    say "$other_name: set-up, main example and tests passed"
else
    say "$other_name: set-up and C++ tests passed; the Python suite was not run"
fi
