#!/usr/bin/env bash
# Writes the media files of the media tests into the folder given, with
# FFmpeg: a cover in PNG and JPEG; MP3 files with ID3 tags and each cover;
# M4A and WAV files with tags; a Matroska file with sound in French,
# English subtitles and tags. Each sound lasts one second.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -v error -nostdin -y "$@"; }
sound=(-f lavfi -i sine=frequency=440:duration=1)
ff -f lavfi -i testsrc=size=16x12 -frames:v 1 cover.png
ff -f lavfi -i testsrc=size=16x12 -frames:v 1 -q:v 2 cover.jpg
for cover in png jpg; do
  name=$([[ $cover == jpg ]] && echo jpeg || echo png)
  ff "${sound[@]}" -i cover.$cover -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 \
    -metadata title=Sine -metadata artist=Generator -metadata album=Tests -metadata date=2024 \
    -metadata genre=Noise -metadata:s:v "comment=Cover (front)" $name.mp3
done
ff "${sound[@]}" -c:a aac -metadata "title=Sine in AAC" -metadata composer=Someone -metadata copyright=None tags.m4a
ff "${sound[@]}" -metadata title=Wave -metadata artist=Generator tags.wav
printf '1\n00:00:00,000 --> 00:00:00,500\nHello\n' >subtitles.srt
ff "${sound[@]}" -i subtitles.srt -map 0 -map 1 -c:a flac -c:s srt -metadata title=Matroska \
  -metadata "comment=Two tracks" -metadata:s:a:0 language=fre -metadata:s:s:0 language=eng \
  -metadata:s:a:0 title=Tone tags.mkv
