#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, validates its desktop entry, AppStream data and
# manual pages, unpacks it into a temporary root, compares the resources it installs with those the
# build places beside the program, starts the unpacked program from a foreign working directory and
# checks its start-up lines, then reads that start in the journal with the unpacked pxr30-journal.
# Usage: test_paquet.sh <build directory>
set -euo pipefail
construction=$(realpath "$1")
# Resolved: the program prints its working directory with links resolved.
racine=$(realpath "$(mktemp -d)")
programme=""
# The program started below is ended by its own PID, whatever way the script ends.
finir() {
    if [ -n "$programme" ]; then
        kill "$programme" 2>/dev/null || true
        wait "$programme" 2>/dev/null || true
    fi
    rm -rf "$racine"
}
trap finir EXIT

(cd "$construction" && cpack -G DEB -B "$racine/paquet" > "$racine/cpack.log") || { cat "$racine/cpack.log"; exit 1; }
paquet=$(ls "$racine"/paquet/pxr30-hmi_*.deb)
echo "package: $(basename "$paquet")"

champs=$(dpkg-deb -f "$paquet" Package Depends)
echo "$champs"
grep -q "libqt6widgets6" <<<"$champs" || { echo "FAIL: Qt Widgets runtime not declared"; exit 1; }
grep -q "libqt6serialport6" <<<"$champs" || { echo "FAIL: Qt Serial Port runtime not declared"; exit 1; }
grep -q "qt6-qpa-plugins" <<<"$champs" || { echo "FAIL: platform plugins not declared"; exit 1; }

# Debian's own checks, by lintian's own exit status: no error and no warning (informational tags are
# fine). Its temporary files go under the root, which goes at the end.
command -v lintian > /dev/null || { echo "FAIL: lintian is not installed"; exit 1; }
mkdir "$racine/tmp-lintian"
etat_lintian=0
TMPDIR="$racine/tmp-lintian" lintian --fail-on error,warning --tag-display-limit 0 "$paquet" \
    > "$racine/lintian.txt" 2>&1 || etat_lintian=$?
cat "$racine/lintian.txt"
[ "$etat_lintian" -eq 0 ] || { echo "FAIL: lintian ended with status $etat_lintian"; exit 1; }

dpkg-deb -x "$paquet" "$racine/racine"
metainfo="$racine/racine/usr/share/metainfo/com.quorvane.pxr30hmi.metainfo.xml"
bureau="$racine/racine/usr/share/applications/com.quorvane.pxr30hmi.desktop"
appstreamcli validate --no-net --pedantic "$metainfo" || { echo "FAIL: AppStream data"; exit 1; }
desktop-file-validate "$bureau" || { echo "FAIL: desktop entry"; exit 1; }
[ -z "$(desktop-file-validate "$bureau" 2>&1)" ] || { echo "FAIL: desktop entry hints"; exit 1; }
for page in pxr30-hmi pxr30-journal; do
    avertissements=$(MANWIDTH=80 man --warnings -l "$racine/racine/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
    [ -z "$avertissements" ] || { echo "FAIL: manual page $page: $avertissements"; exit 1; }
done
grep -q "^License: GPL-3+$" "$racine/racine/usr/share/doc/pxr30-hmi/copyright"
grep -q "^License: OFL-1.1$" "$racine/racine/usr/share/doc/pxr30-hmi/copyright"

for fichier in usr/bin/pxr30-hmi usr/lib/pxr30-hmi/pxr30_hmi usr/bin/pxr30-journal usr/share/man/man1/pxr30-journal.1.gz usr/share/applications/com.quorvane.pxr30hmi.desktop \
               usr/share/icons/hicolor/48x48/apps/pxr30-hmi.png usr/share/icons/hicolor/256x256/apps/pxr30-hmi.png; do
    [ -e "$racine/racine/$fichier" ] || { echo "FAIL: $fichier missing"; exit 1; }
done

# The program loads its resources from its own directory: the package's must be the build's, file for
# file, names and contents, and nothing else may sit beside the program.
installe="$racine/racine/usr/lib/pxr30-hmi"
ressources=(fonts Images Fleches app_icon_pxr30.ico)
for ressource in "${ressources[@]}"; do
    [ -e "$construction/$ressource" ] || { echo "FAIL: the build has no $ressource beside pxr30_hmi"; exit 1; }
    [ -e "$installe/$ressource" ] || { echo "FAIL: the package has no $ressource beside pxr30_hmi"; exit 1; }
    diff -r "$construction/$ressource" "$installe/$ressource" || { echo "FAIL: $ressource differs from the build's"; exit 1; }
done
contenu=$(cd "$installe" && ls -A | sort)
attendu=$(printf '%s\n' pxr30_hmi "${ressources[@]}" | sort)
[ "$contenu" = "$attendu" ] || { echo "FAIL: beside the program: $(tr '\n' ' ' <<<"$contenu")"; exit 1; }
grep -q "^Name=PXR30 HMI$" "$bureau"

ailleurs=$(mktemp -d -p "$racine")
sortie="$racine/sortie.txt"
# exec: $! is then the program itself, not a subshell around it.
(cd "$ailleurs" && exec env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$ailleurs" \
    "$racine/racine/usr/bin/pxr30-hmi" > "$sortie" 2> "$racine/erreurs.txt") &
programme=$!
pid_programme=$programme
attendus=("Répertoire de travail défini: $racine/racine/usr/lib/pxr30-hmi"
          "Police Raleway chargée avec succès."
          "Police Futura chargée avec succès."
          "Image trouvée pour le fond"
          "Image chargée et mise à l'échelle activée"
          "Image trouvée pour le logo"
          "Image chargée et mise à l'échelle activée")
for _ in $(seq 100); do
    [ "$(wc -l < "$sortie" 2>/dev/null || echo 0)" -ge ${#attendus[@]} ] && break
    if ! kill -0 "$programme" 2>/dev/null; then
        echo "FAIL: the program ended before its start-up lines"
        cat "$sortie" "$racine/erreurs.txt"
        exit 1
    fi
    sleep 0.1
done
kill -0 "$programme" 2>/dev/null || { echo "FAIL: the program did not keep running"; cat "$racine/erreurs.txt"; exit 1; }
# Its journal's first record is written once its event loop turns: the unpacked command looks for it.
journal="$racine/racine/usr/bin/pxr30-journal"
[ -x "$journal" ] || { echo "FAIL: pxr30-journal is not executable"; exit 1; }
for _ in $(seq 100); do
    "$journal" --kind INFO --grep ", process $programme, " > /dev/null 2>&1 && break
    sleep 0.1
done
kill "$programme"
wait "$programme" 2>/dev/null || true
programme=""

mapfile -t lignes < "$sortie"
for i in "${!attendus[@]}"; do
    if [ "${lignes[$i]:-}" != "${attendus[$i]}" ]; then
        echo "FAIL: line $((i + 1)) is '${lignes[$i]:-}', expected '${attendus[$i]}'"
        cat "$racine/erreurs.txt"
        exit 1
    fi
done
echo "start-up lines of the unpacked program are right"

# The unpacked command read the journal the unpacked program wrote: its start, by its process id.
[ "$("$journal" --version)" = "pxr30-journal $(dpkg-deb -f "$paquet" Version | cut -d- -f1)" ] \
    || { echo "FAIL: pxr30-journal --version: $("$journal" --version)"; exit 1; }
demarrage=$("$journal" --kind INFO --grep "Console started" --format csv) \
    || { echo "FAIL: pxr30-journal ended with status $?"; exit 1; }
grep -q ",-,INFO,\"Console started — pxr30-hmi .*, process $pid_programme, .*\"\$" <<<"${demarrage//$'\r'/}" \
    || { echo "FAIL: pxr30-journal did not find the start of process $pid_programme"; echo "$demarrage" | tail -3; exit 1; }
echo "the unpacked pxr30-journal reads the unpacked program's journal"
