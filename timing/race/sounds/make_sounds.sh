#!/usr/bin/env bash
# Makes the race screen's sound files once (espeak-ng and sox); the .wav files are kept in
# the repository, so building needs neither tool. Run in this folder.
set -euo pipefail
fmt=(-r 11025 -c 1 -b 8 -e unsigned-integer)
say() {  # voice, file, text
    espeak-ng -v "$1" -s 150 -w /tmp/corvane_say.wav "$3"
    sox /tmp/corvane_say.wav "${fmt[@]}" "$2" norm -1
}
tone() {  # file, sox synth arguments...
    local f=$1; shift
    sox -n "${fmt[@]}" "$f" "$@"
}
# language letter, voice, texts
lang() {
    local L=$1 v=$2
    say "$v" "auto3m_$L.wav" "$3"; say "$v" "auto2m_$L.wav" "$4"; say "$v" "auto1m_$L.wav" "$5"
    say "$v" "auto30s_$L.wav" "$6"; say "$v" "auto10s_$L.wav" "$7"; say "$v" "starto_$L.wav" "$8"
    say "$v" "pistaAperta_$L.wav" "$9"; say "$v" "fineGara_$L.wav" "${10}"
}
lang I it "Partenza automatica tra tre minuti" "Partenza automatica tra due minuti" \
    "Partenza automatica tra un minuto" "Partenza automatica tra trenta secondi" \
    "Partenza automatica tra dieci secondi" "Ordine di partenza" "Pista aperta" "Gara terminata"
lang E en-gb "Automatic start in three minutes" "Automatic start in two minutes" \
    "Automatic start in one minute" "Automatic start in thirty seconds" \
    "Automatic start in ten seconds" "Starting order" "Track open" "Race over"
for n in $(seq 1 20); do
    say it "${n}_I.wav" "$n"; say en-gb "${n}_E.wav" "$n"
    say it "stop${n}_I.wav" "$n stop"; say en-gb "stop${n}_E.wav" "$n stop"
done
say it resta240_I.wav "Quattro minuti alla fine"; say en-gb resta240_E.wav "Four minutes to go"
say it resta180_I.wav "Tre minuti alla fine"; say en-gb resta180_E.wav "Three minutes to go"
say it resta120_I.wav "Due minuti alla fine"; say en-gb resta120_E.wav "Two minutes to go"
say it resta60_I.wav "Un minuto alla fine"; say en-gb resta60_E.wav "One minute to go"
say it resta30_I.wav "Trenta secondi alla fine"; say en-gb resta30_E.wav "Thirty seconds to go"
say it resta10_I.wav "Dieci secondi alla fine"; say en-gb resta10_E.wav "Ten seconds to go"
tone start.wav synth 1.2 sine 880 fade 0 1.2 0.1 vol 0.8
tone timer.wav synth 0.4 sine 660 fade 0 0.4 0.05 vol 0.8
tone lap.wav synth 0.15 sine 1320 fade 0 0.15 0.03 vol 0.7
tone wslow.wav synth 0.3 sine 330 pad 0 0.1 repeat 1 vol 0.8
tone wcut.wav synth 0.12 square 1760 pad 0 0.06 repeat 1 vol 0.5
tone wloop2.wav synth 0.12 sine 990 pad 0 0.08 repeat 2 vol 0.8
rm -f /tmp/corvane_say.wav
