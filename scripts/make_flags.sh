#!/usr/bin/env bash
# Draws the 48 x 48 flag pictures of the shipped languages into LANGUAGE/ as 24-bit
# BMP files. The pictures are committed; run this again only to change one.
# Needs ImageMagick's `convert`.
set -euo pipefail
OUT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/LANGUAGE"
S=48

# save <name> <convert arguments...>: renders and writes OUT/<name>.bmp (24-bit, no alpha)
save() {
    local name="$1"; shift
    convert -size ${S}x${S} "$@" -alpha off -type TrueColor -define bmp:format=bmp3 "BMP3:$OUT/$name.bmp"
}

# Three vertical bands, left to right.
vertical() {
    save "$1" xc:"$3" -fill "$2" -draw "rectangle 0,0 15,47" -fill "$4" -draw "rectangle 32,0 47,47"
}

vertical Italiano '#009246' '#FFFFFF' '#CE2B37'
vertical Francais '#0055A4' '#FFFFFF' '#EF4135'

# Germany: black, red, gold.
save Deutsch xc:'#FFCE00' -fill '#000000' -draw "rectangle 0,0 47,15" \
    -fill '#DD0000' -draw "rectangle 0,16 47,31"

# Spain: red, yellow twice as high, red.
save Espanol xc:'#AA151B' -fill '#F1BF00' -draw "rectangle 0,12 47,35"

# United Kingdom (square): white and red saltire under the white and red cross.
save English xc:'#012169' \
    -stroke '#FFFFFF' -strokewidth 10 -draw "line 0,0 47,47" -draw "line 0,47 47,0" \
    -stroke '#C8102E' -strokewidth 3 -draw "line 0,0 47,47" -draw "line 0,47 47,0" \
    -stroke none -fill '#FFFFFF' -draw "rectangle 0,17 47,30" -draw "rectangle 17,0 30,47" \
    -fill '#C8102E' -draw "rectangle 0,20 47,27" -draw "rectangle 20,0 27,47"

# Any language without a flag of its own: a plain globe.
save DefaultFlag xc:'#FFFFFF' \
    -fill '#3A7BD5' -stroke '#1F4E8C' -strokewidth 2 -draw "circle 23.5,23.5 23.5,3" \
    -fill none -stroke '#FFFFFF' -strokewidth 1 \
    -draw "ellipse 23.5,23.5 9,20 0,360" -draw "line 23.5,3.5 23.5,43.5" \
    -draw "line 3.5,23.5 43.5,23.5" -draw "line 7,14 40,14" -draw "line 7,33 40,33"
