#!/usr/bin/env bash
# Writes the media files of the media tests into the folder given, with
# FFmpeg: a cover in PNG and JPEG; MP3 files with ID3 tags and each cover;
# M4A and WAV files with tags; lyrics in MP3, M4A and Ogg; an M4A with two
# sound tracks in English and German, the second disabled; an MP4 encrypted
# with CENC; a Matroska file with sound in French, English subtitles and
# tags. Each sound lasts one second.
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
ff "${sound[@]}" -c:a libmp3lame -id3v2_version 3 -metadata "lyrics=La la la" lyrics.mp3
ff "${sound[@]}" -c:a aac -metadata "lyrics=La la la" lyrics.m4a
ff "${sound[@]}" -c:a libvorbis -metadata "LYRICS=La la la" lyrics.ogg
ff "${sound[@]}" -f lavfi -i sine=frequency=660:duration=1 -map 0 -map 1 -c:a aac -disposition:a:1 0 \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger tracks.m4a
key=00112233445566778899aabbccddeeff
ff "${sound[@]}" -c:a aac -encryption_scheme cenc-aes-ctr -encryption_key $key -encryption_kid $key encrypted.mp4
printf '1\n00:00:00,000 --> 00:00:00,500\nHello\n' >subtitles.srt
ff "${sound[@]}" -i subtitles.srt -map 0 -map 1 -c:a flac -c:s srt -metadata title=Matroska \
  -metadata "comment=Two tracks" -metadata:s:a:0 language=fre -metadata:s:s:0 language=eng \
  -metadata:s:a:0 title=Tone tags.mkv
