#!/usr/bin/env bash
# Draws the 48 x 48 flag pictures of the shipped languages into LANGUAGE/ as 24-bit
# BMP files. The pictures are committed; run this again only to change one.
# Needs ImageMagick's `convert`.
set -euo pipefail
OUT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/LANGUAGE"
S=48

# Each flag is 48 x 32 in rows 8 to 39, on the windows' cream background: the options
# dialog shows flags transparent in the colour of their bottom-left pixel, so that
# pixel must be background and never part of the flag.
BG='#F8F7ED'
Y0=8
Y1=39

# save <name> <flag background colour> <draw arguments...>: renders OUT/<name>.bmp (24-bit, no alpha)
save() {
    local name="$1" base="$2"; shift 2
    convert -size ${S}x${S} xc:"$BG" -fill "$base" -draw "rectangle 0,$Y0 47,$Y1" "$@" \
        -fill none -stroke '#8A8A80' -strokewidth 1 -draw "rectangle 0,$Y0 47,$Y1" \
        -alpha off -type TrueColor -define bmp:format=bmp3 "BMP3:$OUT/$name.bmp"
}

# Three vertical bands, left to right.
vertical() {
    save "$1" "$3" -fill "$2" -draw "rectangle 0,$Y0 15,$Y1" -fill "$4" -draw "rectangle 32,$Y0 47,$Y1"
}

vertical Italiano '#009246' '#FFFFFF' '#CE2B37'
vertical Francais '#0055A4' '#FFFFFF' '#EF4135'

# Germany: black, red, gold.
save Deutsch '#FFCE00' -fill '#000000' -draw "rectangle 0,8 47,18" \
    -fill '#DD0000' -draw "rectangle 0,19 47,29"

# Spain: red, yellow twice as high, red.
save Espanol '#AA151B' -fill '#F1BF00' -draw "rectangle 0,16 47,31"

# United Kingdom: white and red saltire under the white and red cross.
save English '#012169' \
    -stroke '#FFFFFF' -strokewidth 7 -draw "line 0,8 47,39" -draw "line 0,39 47,8" \
    -stroke '#C8102E' -strokewidth 2 -draw "line 0,8 47,39" -draw "line 0,39 47,8" \
    -stroke none -fill '#FFFFFF' -draw "rectangle 0,19 47,28" -draw "rectangle 19,8 28,39" \
    -fill '#C8102E' -draw "rectangle 0,21 47,26" -draw "rectangle 21,8 26,39"

# Any language without a flag of its own: a plain globe on the background.
convert -size ${S}x${S} xc:"$BG" \
    -fill '#3A7BD5' -stroke '#1F4E8C' -strokewidth 2 -draw "circle 23.5,23.5 23.5,4" \
    -fill none -stroke '#FFFFFF' -strokewidth 1 \
    -draw "ellipse 23.5,23.5 9,19 0,360" -draw "line 23.5,5 23.5,42" \
    -draw "line 5,23.5 42,23.5" -draw "line 8,14 39,14" -draw "line 8,33 39,33" \
    -alpha off -type TrueColor -define bmp:format=bmp3 "BMP3:$OUT/DefaultFlag.bmp"
