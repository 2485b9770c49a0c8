#!/usr/bin/env bash
# Fails when a translatable text of src/ has no translation in a shipped language: lupdate reads
# the sources into a copy of each .ts file, and no message may be left unfinished.
# Usage: checktranslations.sh LUPDATE SOURCE_DIR
set -uo pipefail
lupdate=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$source_dir"/translations/vimbrel_*.ts; do
    copy="$work/$(basename "$ts")"
    cp "$ts" "$copy"
    options=(-locations none -no-obsolete -silent)
    # English holds only the plural forms.
    [[ $ts == *_en.ts ]] && options+=(-pluralonly)
    "$lupdate" "${options[@]}" "$source_dir/src" -ts "$copy" >/dev/null 2>&1 || {
        echo "FAIL: lupdate could not read the sources for $(basename "$ts")" >&2
        status=1
        continue
    }
    unfinished=$(python3 - "$copy" <<'PY'
import sys, xml.etree.ElementTree as ET
for context in ET.parse(sys.argv[1]).getroot():
    name = context.findtext('name')
    for message in context.findall('message'):
        translation = message.find('translation')
        if translation.get('type') in ('unfinished',) or not (
                translation.text or any(f.text for f in translation.findall('numerusform'))):
            print(f"  {name}: {message.findtext('source')!r}")
PY
)
    if [ -n "$unfinished" ]; then
        echo "FAIL: $(basename "$ts") has no translation for:" >&2
        echo "$unfinished" >&2
        status=1
    fi
done
exit $status
