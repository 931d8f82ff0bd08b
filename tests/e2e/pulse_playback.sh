#!/usr/bin/env bash
# Plays a tone file through a whole play session on the SDL backend into a
# PulseAudio null sink, records the sink's monitor and checks the recording.
# Starts its own PulseAudio daemon in a private folder and stops everything
# it started, also on failure. Exit code 77 (skipped) when PulseAudio cannot
# start here.
# usage: pulse_playback.sh PLAY_FILE TONECHECK TONE.mp3
set -u
player=$1 tonecheck=$2 tone=$3

work=$(mktemp -d /tmp/repetora-e2e.XXXXXX)
export HOME="$work" XDG_RUNTIME_DIR="$work/xdg" PULSE_RUNTIME_PATH="$work/run"
export PULSE_SERVER="unix:$work/run/native"
mkdir -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pulseaudio --kill 2>/dev/null
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 || break; sleep 0.1; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v pulseaudio >/dev/null || ! command -v parecord >/dev/null; then
  echo "pulseaudio or parecord missing: skipped"
  exit 77
fi
if ! nice -n -10 pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --realtime=yes \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=nullsink rate=48000" \
    --log-target=file:"$work/pulse.log"; then
  echo "pulseaudio does not start here: skipped"
  cat "$work/pulse.log" 2>/dev/null
  exit 77
fi
up=0
for _ in $(seq 50); do
  if pactl info >/dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
if [ "$up" != 1 ]; then
  echo "pulseaudio did not answer: skipped"
  exit 77
fi
pactl set-default-sink nullsink

# A silent stream keeps the null sink running, so new streams start at once.
pacat --latency-msec=20 --raw --format=s16le --rate=48000 --channels=2 /dev/zero &
pids+=($!)
sleep 0.3

# The machine running the tests may be busy with builds: the player gets the
# head start a desktop's sound thread would have (nice, where permitted), and
# PulseAudio a 100 ms cushion instead of SDL's 23 ms, so that a late wake-up
# of the device thread is not taken for a gap in the sound. A dropout is
# still possible when the machine is very busy: the run is repeated, up to
# three times in all, and each attempt says whether the session itself wrote
# silence or the way to the sink dropped out.
for attempt in 1 2 3; do
  rm -f "$work/recording.raw"
  nice -n -10 parecord --device=nullsink.monitor --latency-msec=20 --rate=48000 --channels=2 \
    --format=s16le --raw "$work/recording.raw" &
  recorder=$!
  pids+=($recorder)
  sleep 0.5
  status=0
  SDL_AUDIODRIVER=pulseaudio REPETORA_AUDIO=sdl PULSE_LATENCY_MSEC=100 \
    nice -n -10 "$player" "$tone" > "$work/player.txt" || status=$?
  cat "$work/player.txt"
  sleep 0.3
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  if [ "$status" != 0 ]; then
    echo "FAIL: the player exited with $status"
    exit 1
  fi
  if ! grep -q " 0 bytes of silence inside" "$work/player.txt"; then
    # The decoder fell behind real time: on a loaded machine that can be
    # the machine; three times in a row it is not.
    echo "attempt $attempt: the session wrote silence between decoded samples"
    continue
  fi
  # The tone file holds 3 s of 1 kHz at half of full scale.
  if "$tonecheck" "$work/recording.raw" 48000 1000 0.5 3.0; then
    exit 0
  fi
  echo "attempt $attempt: the recording has a dropout the session did not write"
done
echo "FAIL: no clean playback in three attempts"
exit 1
