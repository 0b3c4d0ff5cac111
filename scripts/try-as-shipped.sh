#!/usr/bin/env bash
# Tries the program as it ships against the tests' fake exchange, on a screen of its own. For whoever works on the
# program; nothing of it is installed with the program.
#
#   scripts/try-as-shipped.sh start [options]   build (Release), lay out a fresh program folder as ./run.sh does,
#                                               start the fake exchange, a screen and the program
#   scripts/try-as-shipped.sh end               SIGTERM to the program alone and the time it took to end
#   scripts/try-as-shipped.sh stop              the same, then the fake exchange and the screen
#   scripts/try-as-shipped.sh relaunch [--tree DIR] [--driver]   the program again in the same folder (its database
#                                               and conf.conf kept), the fake and the screen as they run
#   scripts/try-as-shipped.sh shot FILE.png [--window TITLE]   a screenshot of the screen, or of one window framed
#   scripts/try-as-shipped.sh control METHOD PATH              a request to the fake's control port (GET /state,
#                                               POST '/fill?pair=BTC/USDT&side=buy', GET /requests/count, …)
#   scripts/try-as-shipped.sh drive COMMAND…    a command of the window driver (--driver builds only; TestDriver.h)
#   scripts/try-as-shipped.sh env               what a shell needs to reach the trial (DISPLAY, folders, ports)
#   scripts/try-as-shipped.sh road              builds the trial tree (Release with the window driver) and runs the
#                                               roads through the windows on it (RoadThroughTheWindows): a new user's
#                                               first start, a pair, Start, a buy filled, its sell placed, SIGTERM; a
#                                               box of the pair window; the log tab after Stop; the pair window
#                                               reopened and after a restart
#   scripts/try-as-shipped.sh --help            this text
#
# start options:
#   --exchange EXMO|BINANCE|YOBIT|HITBTC|KUNA   (BINANCE)
#   --dir DIR          where the trial keeps everything: DIR/Korvex is the program folder, DIR/run the trial's own
#                      files (pids, logs, the fake's certificates); default build/trial. Every command takes it.
#   --tree DIR         the build tree whose program is laid out (build/release); a tree with the tests
#                      (build/test, build/release-driver) also has the window driver, and its own fake exchange
#   --no-build         use the trees as they are
#   --display :N       an X display that is already there; default: a new Xvfb with openbox
#   --size WxH         the new screen's size (1366x768)
#   --layout NAME      how the fake lays out its answers: compact, spaced, reversed, bare, documented
#   --market FILE      the fake's markets and balances (fake_exchange --market)
#   --key K --secret S the account's API key and secret at the fake (trial-key / trial-secret)
#   --driver           the program reads window-driver commands (a tree with the tests: build/test, or the
#                      Release one of `scripts/build.sh trial bot`, build/release-driver)
# The fake's certificate authority is trusted by the program's process alone (SSL_CERT_FILE names a bundle of the
# system's authorities and the fake's); conf.conf gets only what a first start cannot write: [ExchangeHosts].
# Processes are stopped by the pids this script started, never by name.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

die() {
  echo "try-as-shipped: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo pipefail$/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
}

command=${1:-}
[[ -n "$command" ]] || die "usage: $0 start|end|stop|relaunch|shot|control|drive|env|road [options] (--help tells more)"
shift
case "$command" in
  --help | -h | help)
    usage
    exit 0
    ;;
esac

dir="$root/build/trial"
exchange=BINANCE
tree="$root/build/release"
build=1
display=
size=1366x768
layout=
market=
key=trial-key
secret=trial-secret
driver=0
tree_given=0
window=
args=()
while (($#)); do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --exchange) exchange=$2; shift 2 ;;
    --tree) tree=$(cd "$2" && pwd); tree_given=1; shift 2 ;;
    --no-build) build=0; shift ;;
    --display) display=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --layout) layout=$2; shift 2 ;;
    --market) market=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --key) key=$2; shift 2 ;;
    --secret) secret=$2; shift 2 ;;
    --driver) driver=1; shift ;;
    --window) window=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
folder="$dir/Korvex"
run="$dir/run"

# A pid from the trial's own files, only while that process is still the one this script started (its executable
# is the one named), so a pid the system has given to another process is never signalled.
own_pid() {
  local file="$run/$1.pid" expected=$2 pid exe
  [[ -f "$file" ]] || return 1
  pid=$(<"$file")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  [[ "${exe% (deleted)}" == *"$expected" ]] || return 1
  echo "$pid"
}

# Ends one of the trial's processes by its pid: SIGTERM, then SIGKILL after `bound` seconds. Prints the time it took.
end_process() {
  local name=$1 expected=$2 bound=$3 pid start now
  pid=$(own_pid "$name" "$expected") || { rm -f "$run/$name.pid"; return 0; }
  start=$(date +%s%N)
  kill -TERM "$pid" 2>/dev/null || true
  while [[ -d "/proc/$pid" ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null; do
    now=$(date +%s%N)
    if (((now - start) / 1000000000 >= bound)); then
      kill -KILL "$pid" 2>/dev/null || true
      echo "$name: still running after ${bound} s, killed" >&2
      break
    fi
    sleep 0.02
  done
  now=$(date +%s%N)
  echo "$name ended in $(((now - start) / 1000000)) ms"
  rm -f "$run/$name.pid"
}

ready_value() {
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); v=d
for k in sys.argv[2].split("."): v=v[k]
print(v)' "$run/fake.json" "$1"
}

control_url() {
  echo "http://127.0.0.1:$(ready_value controlPort)"
}

x_display() {
  if [[ -f "$run/display" ]]; then cat "$run/display"; else die "no trial running in $dir"; fi
}

# The program, started as a user starts it from its folder.
# Its own lock folder (the single-copy lock, the database's locks) and settings home (the autostart entry), so a
# trial runs beside the user's own copy of the program and beside other trials.
launch_program() {
  local display=$1 input=/dev/null
  mkdir -p "$run/locks" "$run/config"
  local program_env=(DISPLAY="$display" QT_QPA_PLATFORM=xcb SSL_CERT_FILE="$run/trust.pem"
                     FIREBIRD_LOCK="$run/locks" XDG_CONFIG_HOME="$run/config")
  if ((driver)); then
    end_process holder /sleep 5 >/dev/null
    rm -f "$run/driver.in"
    mkfifo "$run/driver.in"
    # Holds the driver's input open, so the program never reads its end between two commands.
    sleep 2147483647 >"$run/driver.in" 2>/dev/null </dev/null &
    echo $! >"$run/holder.pid"
    program_env+=(KORVEX_TEST_DRIVER=1)
    input="$run/driver.in"
  fi
  (cd "$folder" && exec env "${program_env[@]}" ./bot <"$input" >>"$run/bot.out" 2>>"$run/bot.err") &
  echo $! >"$run/bot.pid"
}

case "$command" in
  start)
    [[ "$exchange" =~ ^(EXMO|BINANCE|YOBIT|HITBTC|KUNA)$ ]] || die "unknown exchange $exchange"
    if own_pid bot /bot >/dev/null || own_pid fake /fake_exchange >/dev/null; then
      die "a trial runs in $dir already: stop it first"
    fi
    # The fake exchange comes from the tree given when it has the tests; the Release tree has none, so the test
    # tree's serves it.
    fake_tree=$tree
    grep -qx 'KORVEX_TESTS:BOOL=ON' "$tree/CMakeCache.txt" 2>/dev/null || fake_tree="$root/build/test"
    if ((build)); then
      bash "$root/scripts/install-deps.sh" --test
      case "$tree" in
        "$root/build/release") bash "$root/scripts/build.sh" release ;;
        "$root/build/release-driver") bash "$root/scripts/build.sh" trial bot Velmora Ostrelle basedb fake_exchange ;;
        "$root/build/test") bash "$root/scripts/build.sh" test bot Velmora Ostrelle basedb fake_exchange ;;
      esac
      [[ "$fake_tree" == "$root/build/test" ]] && bash "$root/scripts/build.sh" test fake_exchange
    fi
    fake_exe="$fake_tree/tests/fake_exchange"
    [[ -x "$fake_exe" ]] || die "no fake exchange at $fake_exe: build it (cmake --build $fake_tree --target fake_exchange)"
    [[ -x "$tree/bot/bot" ]] || die "no program in $tree: build it first"

    # The program folder exactly as ./run.sh lays it out.
    rm -rf "$folder" "$run"
    mkdir -p "$run"
    cmake --install "$tree" --prefix "$folder" >/dev/null
    "$tree/tools/basedb/basedb" "$folder/TRADEBD.FDB" >/dev/null

    # The fake exchange as its own process.
    fake_args=(--dialect "$exchange" --ready-file "$run/fake.json" --cert-dir "$run/certs" --key "$key"
               --secret "$secret")
    [[ -n "$layout" ]] && fake_args+=(--layout "$layout")
    [[ -n "$market" ]] && fake_args+=(--market "$market")
    "$fake_exe" "${fake_args[@]}" >"$run/fake.log" 2>&1 </dev/null &
    echo $! >"$run/fake.pid"
    for _ in $(seq 300); do
      [[ -f "$run/fake.json" ]] && break
      own_pid fake /fake_exchange >/dev/null || die "the fake exchange ended: $(tail -5 "$run/fake.log")"
      sleep 0.1
    done
    [[ -f "$run/fake.json" ]] || die "the fake exchange did not get ready in 30 s"

    # What a first start cannot write: the exchange's hosts on the fake.
    python3 - "$run/fake.json" "$folder/conf.conf" <<'EOF'
import json, sys
ready = json.load(open(sys.argv[1]))
with open(sys.argv[2], "w", newline="") as conf:
    conf.write("[ExchangeHosts]\r\n")
    for key, host in ready["hosts"].items():
        conf.write(f"{key}={host}\r\n")
EOF
    # The program's process alone trusts the fake's authority, beside the system's.
    system_bundle=/etc/ssl/certs/ca-certificates.crt
    { [[ -f "$system_bundle" ]] && cat "$system_bundle"; cat "$(ready_value caFile)"; } >"$run/trust.pem"

    # A screen with a window manager's frames.
    if [[ -z "$display" ]]; then
      # Xvfb picks a free display number itself and writes it once it accepts clients.
      Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$run/display.number" >"$run/xvfb.log" 2>&1 \
        </dev/null &
      echo $! >"$run/xvfb.pid"
      for _ in $(seq 100); do [[ -s "$run/display.number" ]] && break; sleep 0.1; done
      [[ -s "$run/display.number" ]] || die "Xvfb did not start: $(tail -3 "$run/xvfb.log")"
      display=":$(tr -dc 0-9 <"$run/display.number")"
      DISPLAY=$display openbox >"$run/openbox.log" 2>&1 </dev/null &
      echo $! >"$run/openbox.pid"
      for _ in $(seq 100); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
      done
    fi
    echo "$display" >"$run/display"

    launch_program "$display"
    cat <<INFO
program folder: $folder
display:        $display
exchange:       $exchange at https://$(python3 -c 'import json,sys; print(list(json.load(open(sys.argv[1]))["hosts"].values())[0])' "$run/fake.json")
control:        $(control_url)
program pid:    $(<"$run/bot.pid")   (stderr: $run/bot.err)
INFO
    ;;
  end)
    end_process bot /bot 35
    ;;
  relaunch)
    # The program again in the folder as it is (database, conf.conf and logs kept), beside the running fake and
    # screen; with --tree, that tree's program is installed over the folder's first (a folder set up through the
    # window driver, then run by the shipped program).
    own_pid fake /fake_exchange >/dev/null || die "no fake exchange runs in $dir: start a trial first"
    end_process bot /bot 35
    if ((tree_given)); then
      [[ -x "$tree/bot/bot" ]] || die "no program in $tree: build it first"
      cmake --install "$tree" --prefix "$folder" >/dev/null
    fi
    launch_program "$(x_display)"
    echo "program pid:    $(<"$run/bot.pid")   (stderr: $run/bot.err)"
    ;;
  stop)
    end_process bot /bot 35
    end_process holder /sleep 5
    end_process fake /fake_exchange 10
    end_process openbox /openbox 5
    end_process xvfb /Xvfb 5
    ;;
  shot)
    out=${args[0]:-}
    [[ -n "$out" ]] || die "usage: $0 shot FILE.png [--window TITLE]"
    disp=$(x_display)
    if [[ -z "$window" ]]; then
      import -display "$disp" -window root "$out"
    else
      id=$(DISPLAY=$disp xdotool search --onlyvisible --name "$window" 2>/dev/null | head -1 || true)
      [[ -n "$id" ]] || die "no visible window titled like \"$window\""
      import -display "$disp" -window "$id" -frame "$out"
    fi
    echo "$out"
    ;;
  control)
    (("${#args[@]}" >= 2)) || die "usage: $0 control METHOD PATH"
    if [[ "${args[0]}" == GET ]]; then
      curl -sS "$(control_url)${args[1]}"
    else
      curl -sS -X "${args[0]}" --data '' "$(control_url)${args[1]}"
    fi
    echo
    ;;
  drive)
    (("${#args[@]}" >= 1)) || die "usage: $0 drive COMMAND..."
    [[ -p "$run/driver.in" ]] || die "the program was not started with --driver"
    id="d$(date +%s%N)"
    echo "$id ${args[*]}" >"$run/driver.in"
    for _ in $(seq 200); do
      line=$(grep -a "^KORVEX-DRIVER	$id	" "$run/bot.err" || true)
      if [[ -n "$line" ]]; then
        IFS=$'\t' read -r _ _ status detail <<<"$line"
        echo "${detail:-}"
        [[ "$status" == ok ]]
        exit
      fi
      sleep 0.05
    done
    die "no answer from the program in 10 s"
    ;;
  env)
    echo "DISPLAY=$(x_display)"
    echo "FOLDER=$folder"
    echo "RUN=$run"
    echo "CONTROL=$(control_url)"
    ;;
  road)
    # The roads through the windows on the optimised program: the trial tree's program, tools and fake exchange, and
    # the end-to-end test program built in that tree (its road is named ReleaseTrialTree).
    trial="$root/build/release-driver"
    bash "$root/scripts/install-deps.sh" --test
    bash "$root/scripts/build.sh" trial bot Velmora Ostrelle basedb fake_exchange test_e2e
    (cd "$trial/tests" && QT_QPA_PLATFORM=offscreen ./test_e2e --gtest_filter='ReleaseTrialTree/RoadThroughTheWindows.*')
    ;;
  *)
    die "unknown command $command (--help tells the commands)"
    ;;
esac
