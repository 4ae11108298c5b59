#!/usr/bin/env bash
# Generates every sound of the game with sox.
#
#   make-sounds.sh <sounds.json> <output folder>
#
# sounds.json lists each sound by name ("effects": one-shot effects,
# "music": looping tracks of a music set). Every listed name must have a
# recipe below; a name without one stops the build with an error, so the list
# and the recipes cannot drift apart. Output: <output folder>/<name>.ogg,
# mono, 44.1 kHz Vorbis. Called by the build (assets/CMakeLists.txt); it does
# not play anything and does not touch the source folder.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <sounds.json> <output folder>" >&2
  exit 2
fi
list="$1"
out="$2"
for tool in sox jq; do
  command -v "$tool" >/dev/null 2>&1 || { echo "make-sounds: '$tool' not found (install it: make deps)" >&2; exit 1; }
done
[ -r "$list" ] || { echo "make-sounds: cannot read the sound list '$list'" >&2; exit 1; }
jq -e '(.effects | type == "object") and (.music | type == "object")' "$list" >/dev/null \
  || { echo "make-sounds: '$list' needs the objects \"effects\" and \"music\"" >&2; exit 1; }

mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

RATE=44100
SOX=(sox -q -V1)
NEW=(-n -r "$RATE" -c 1 -b 16)

# Writes the final file: trims silence the recipe may leave, adds a 2 ms
# de-click at both ends and normalises to a comfortable level.
finish() { # <input wav> <name> <peak dB>
  "${SOX[@]}" "$1" -C 5 "$out/$2.ogg" fade t 0.002 -0 0.002 norm "$3"
}

# ---- one-shot effects -------------------------------------------------------

fx_ClickDefault_1() {
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.09 sine 1100-380 sine mix 2200-760 \
    fade q 0.002 0.09 0.07 lowpass 5000
  finish "$tmp/a.wav" "$1" -6
}

fx_ClickMapCell_1() {
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.08 pluck %15 fade q 0.001 0.08 0.06 \
    highpass 300 bass -6
  finish "$tmp/a.wav" "$1" -5
}

fx_CorrectAnswer_Player_1() { # C6 E6 G6, each ringing under the next
  "${SOX[@]}" "${NEW[@]}" "$tmp/n1.wav" synth 0.45 sine %27 sine mix %39 fade q 0.005 0.45 0.35
  "${SOX[@]}" "${NEW[@]}" "$tmp/n2.wav" synth 0.45 sine %31 sine mix %43 fade q 0.005 0.45 0.35 pad 0.09
  "${SOX[@]}" "${NEW[@]}" "$tmp/n3.wav" synth 0.60 sine %34 sine mix %46 fade q 0.005 0.60 0.45 pad 0.18
  "${SOX[@]}" -m "$tmp/n1.wav" "$tmp/n2.wav" "$tmp/n3.wav" "$tmp/a.wav" reverb 30
  finish "$tmp/a.wav" "$1" -4
}

fx_WrongAnswer_Player_1() { # two falling square notes, softened
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.18 square %-2 fade q 0.005 0.18 0.05 : \
    synth 0.32 square %-6 fade q 0.005 0.32 0.2
  "${SOX[@]}" "$tmp/a.wav" "$tmp/b.wav" lowpass 1400 vol 0.6
  finish "$tmp/b.wav" "$1" -6
}

fx_WrongAnswer_Enemy_1() {
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.12 sine 180-90 fade q 0.002 0.12 0.1 : \
    synth 0.05 sine 0 : synth 0.14 sine 150-70 fade q 0.002 0.14 0.12
  finish "$tmp/a.wav" "$1" -8
}

fx_QuizBank_1() { # two bright metallic partials, quick decay, twice
  "${SOX[@]}" "${NEW[@]}" "$tmp/c1.wav" synth 0.25 sine 2637 sine mix 3951 sine mix 5274 fade q 0.001 0.25 0.23
  "${SOX[@]}" "${NEW[@]}" "$tmp/c2.wav" synth 0.30 sine 3136 sine mix 4699 sine mix 6272 fade q 0.001 0.30 0.28 pad 0.07
  "${SOX[@]}" -m "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/a.wav"
  finish "$tmp/a.wav" "$1" -7
}

fx_Emoji_1() { # a quick bouncy rise and fall, two plucked notes
  "${SOX[@]}" "${NEW[@]}" "$tmp/e1.wav" synth 0.12 sine 520-880 fade q 0.003 0.12 0.05
  "${SOX[@]}" "${NEW[@]}" "$tmp/e2.wav" synth 0.18 sine 880-660 fade q 0.003 0.18 0.12 pad 0.1
  "${SOX[@]}" -m "$tmp/e1.wav" "$tmp/e2.wav" "$tmp/a.wav"
  finish "$tmp/a.wav" "$1" -8
}

fx_UseImmunity_Enemy_1() { # rising sweep with a shimmer on top
  "${SOX[@]}" "${NEW[@]}" "$tmp/s.wav" synth 0.6 sine 400-1600 sine mix 800-3200 tremolo 18 60 fade q 0.02 0.6 0.25
  "${SOX[@]}" "${NEW[@]}" "$tmp/n.wav" synth 0.6 pinknoise fade q 0.1 0.6 0.3 highpass 3000 vol 0.25
  "${SOX[@]}" -m "$tmp/s.wav" "$tmp/n.wav" "$tmp/a.wav" reverb 40
  finish "$tmp/a.wav" "$1" -6
}

fx_UseFiftyFifty_Player_1() { # two band-passed noise swishes
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.16 pinknoise fade q 0.04 0.16 0.1 sinc 1500-5000 : \
    synth 0.04 sine 0 : synth 0.16 pinknoise fade q 0.04 0.16 0.1 sinc 2500-7000
  finish "$tmp/a.wav" "$1" -6
}

fx_QuestionSwitch_1() {
  "${SOX[@]}" "${NEW[@]}" "$tmp/a.wav" synth 0.35 brownnoise fade q 0.12 0.35 0.2 \
    sinc 400-3000 tremolo 3 40
  finish "$tmp/a.wav" "$1" -7
}

# ---- music loops --------------------------------------------------------------
# A voice is a list of "semitone:beats" tokens, the semitone counted from A4
# ("r" rests). Every voice of a track has the same total length, so the mix
# loops seamlessly.

voice() { # <wav> <beat seconds> <sound: pluck|triangle|sine> <gain> <tokens...>
  local wav="$1" beat="$2" kind="$3" gain="$4"
  shift 4
  local args=() first=1 tok note beats len
  for tok in "$@"; do
    note="${tok%%:*}"
    beats="${tok##*:}"
    len="$(awk -v b="$beats" -v s="$beat" 'BEGIN { printf "%.4f", b * s }')"
    [ $first -eq 1 ] || args+=(:)
    first=0
    if [ "$note" = r ]; then
      args+=(synth "$len" sine 0 vol 0)
    else
      args+=(synth "$len" "$kind" "%$note" fade q 0.01 "$len" "$(awk -v l="$len" 'BEGIN { printf "%.4f", l * 0.6 }')")
    fi
  done
  "${SOX[@]}" "${NEW[@]}" "$wav" "${args[@]}"
  "${SOX[@]}" "$wav" "$wav.g.wav" vol "$gain" lowpass 4500
  mv "$wav.g.wav" "$wav"
}

# A chord voice: each token "a,b,c:beats" plays the three notes together.
chords() { # <wav> <beat seconds> <gain> <tokens...>
  local wav="$1" beat="$2" gain="$3"
  shift 3
  local args=() first=1 tok notes beats len a b c
  for tok in "$@"; do
    notes="${tok%%:*}"
    beats="${tok##*:}"
    IFS=, read -r a b c <<<"$notes"
    len="$(awk -v n="$beats" -v s="$beat" 'BEGIN { printf "%.4f", n * s }')"
    [ $first -eq 1 ] || args+=(:)
    first=0
    args+=(synth "$len" triangle "%$a" triangle mix "%$b" triangle mix "%$c" fade q 0.05 "$len" 0.2)
  done
  "${SOX[@]}" "${NEW[@]}" "$wav" "${args[@]}"
  "${SOX[@]}" "$wav" "$wav.g.wav" vol "$gain" lowpass 2500
  mv "$wav.g.wav" "$wav"
}

mix_track() { # <name> <voice wavs...>
  local name="$1"
  shift
  "${SOX[@]}" -m "$@" "$tmp/mix.wav" reverb 25 50 60 lowpass 8000
  # the reverb tail would break the loop: cut back to the length of the voices
  "${SOX[@]}" "$tmp/mix.wav" "$tmp/loop.wav" trim 0 "$(soxi -D "$1")"
  finish "$tmp/loop.wav" "$name" -3
}

# C major, 100 bpm: 16 bars of 4 beats, 19.2 s.
music_MobileScene() {
  local beat=0.3
  local prog=(
    -9,-5,-2:4 -4,0,3:4 -7,-4,0:4 -2,2,5:4
    -9,-5,-2:4 -4,0,3:4 -2,2,5:4 -2,2,5:2 -9,-5,-2:2
  )
  chords "$tmp/ch.wav" "$beat" 0.35 "${prog[@]}" "${prog[@]}"
  local mel=(
    3:1 7:1 10:1 7:1  8:2 7:1 5:1   3:1 5:1 7:2  10:2 r:2
    3:1 7:1 10:1 12:1 10:2 8:1 7:1  5:1 3:1 5:1 7:1 3:2 r:2
  )
  local mel2=(
    15:1 14:1 12:1 10:1  12:2 10:1 8:1  7:1 8:1 10:2  7:2 r:2
    8:1 10:1 12:1 10:1  8:2 7:1 5:1  7:1 5:1 2:1 -2:1  3:2 r:2
  )
  voice "$tmp/mel.wav" "$beat" pluck 0.55 "${mel[@]}" "${mel2[@]}"
  local bass=(-21:2 -14:2 -16:2 -9:2 -19:2 -12:2 -14:2 -7:2 -21:2 -14:2 -16:2 -9:2 -14:2 -14:2 -21:2 -21:2)
  voice "$tmp/bass.wav" "$beat" pluck 0.5 "${bass[@]}" "${bass[@]}"
  mix_track "$1" "$tmp/ch.wav" "$tmp/mel.wav" "$tmp/bass.wav"
}

# A steady eighth-note pulse over C - G - A minor - F, 128 bpm.
music_Quiz() {
  local beat=0.234375
  local prog=(-9,-5,-2:8 -2,2,5:8 0,3,7:8 -4,0,3:8)
  chords "$tmp/ch.wav" "$beat" 0.3 "${prog[@]}" "${prog[@]}"
  local pulse=()
  local root
  for root in -21 -21 -14 -14 -12 -12 -16 -16 -21 -21 -14 -14 -12 -12 -16 -16; do
    pulse+=("$root:0.5" "$((root + 12)):0.5" "$root:0.5" "$((root + 12)):0.5"
            "$root:0.5" "$((root + 12)):0.5" "$root:0.5" "$((root + 12)):0.5")
  done
  voice "$tmp/pulse.wav" "$beat" pluck 0.5 "${pulse[@]}"
  local mel=(
    15:1 r:1 15:1 17:1 19:2 15:2   14:1 r:1 14:1 15:1 17:2 14:2
    12:1 r:1 12:1 14:1 15:2 19:2   17:1 15:1 14:1 12:1 10:2 r:2
    15:1 r:1 15:1 17:1 19:2 22:2   20:1 19:1 17:1 15:1 14:2 r:2
    12:1 14:1 15:1 17:1 19:2 15:2  17:1 15:1 14:1 10:1 15:2 r:2
  )
  voice "$tmp/mel.wav" "$beat" pluck 0.45 "${mel[@]}"
  mix_track "$1" "$tmp/ch.wav" "$tmp/pulse.wav" "$tmp/mel.wav"
}

# The same pulse in A minor: Am - F - C - E.
music_Quiz2() {
  local beat=0.234375
  local prog=(0,3,7:8 -4,0,3:8 -9,-5,-2:8 -5,-1,2:8)
  chords "$tmp/ch.wav" "$beat" 0.3 "${prog[@]}" "${prog[@]}"
  local pulse=()
  local root
  for root in -24 -24 -16 -16 -21 -21 -17 -17 -24 -24 -16 -16 -21 -21 -17 -17; do
    pulse+=("$root:0.5" "$((root + 12)):0.5" "$((root + 7)):0.5" "$((root + 12)):0.5"
            "$root:0.5" "$((root + 12)):0.5" "$((root + 7)):0.5" "$((root + 12)):0.5")
  done
  voice "$tmp/pulse.wav" "$beat" pluck 0.5 "${pulse[@]}"
  local mel=(
    12:1 15:1 19:1 15:1 24:2 19:2   20:1 19:1 17:1 15:1 12:2 r:2
    15:1 17:1 19:1 22:1 24:2 22:2   23:1 20:1 19:1 17:1 19:2 r:2
    24:1 r:1 24:1 22:1 19:2 15:2    17:1 r:1 17:1 15:1 12:2 8:2
    10:1 12:1 15:1 19:1 22:2 19:2   20:1 19:1 17:1 14:1 12:2 r:2
  )
  voice "$tmp/mel.wav" "$beat" pluck 0.45 "${mel[@]}"
  mix_track "$1" "$tmp/ch.wav" "$tmp/pulse.wav" "$tmp/mel.wav"
}

# ---- main ---------------------------------------------------------------------

made=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  declare -F "fx_$name" >/dev/null || { echo "make-sounds: no recipe for the effect '$name'" >&2; exit 1; }
  "fx_$name" "$name"
  made=$((made + 1))
done < <(jq -r '.effects | keys[]' "$list")
while IFS= read -r name; do
  [ -n "$name" ] || continue
  declare -F "music_$name" >/dev/null || { echo "make-sounds: no recipe for the music set '$name'" >&2; exit 1; }
  "music_$name" "$name"
  made=$((made + 1))
done < <(jq -r '.music | keys[]' "$list")
echo "make-sounds: $made sounds in $out"
