#!/usr/bin/env bash
# Packages the build tree $1 (sources in $2) as scripts/package does and checks the package: its
# file list against files.txt, the menu entry and the AppStream metadata with their validators,
# the polkit action (run on the installed helper, the prompt in every catalogue language), the
# dependencies, the maintainer scripts, and the installed helper against its recorded digest.
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

deb="$(bash "$source/scripts/package" --from "$build" --output "$work" --quick | tail -n 1)"
case "$(basename "$deb")" in
  corvantis-vpn_*_"$(dpkg --print-architecture)".deb) ;;
  *) fail "package name $(basename "$deb")" ;;
esac

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d' | sort >"$work/files"
diff -u "$source/tests/package/files.txt" "$work/files" || fail "file list"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/com.corvantis.vpn.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.corvantis.vpn.metainfo.xml" || fail "appstreamcli validate"
grep -qx 'MimeType=x-scheme-handler/corvantis;' "$root/usr/share/applications/com.corvantis.vpn.desktop" || fail "link scheme"
grep -qx 'Exec=Corvantis_VPN %u' "$root/usr/share/applications/com.corvantis.vpn.desktop" || fail "Exec"

python3 - "$root/usr/share/polkit-1/actions/com.corvantis.vpn.policy" "$source/orvane/generated/l10n" <<'PY' || fail "polkit action"
import json, sys, xml.etree.ElementTree as ET
action = ET.parse(sys.argv[1]).getroot().find("action")
annotations = {a.get("key"): a.text for a in action.findall("annotate")}
assert annotations["org.freedesktop.policykit.exec.path"] == "/usr/lib/corvantis-vpn/corvantisService", annotations
assert [action.find("defaults/" + d).text for d in ("allow_any", "allow_inactive", "allow_active")] == ["auth_admin_keep"] * 3
assert action.find("icon_name").text == "com.corvantis.vpn"
lang = "{http://www.w3.org/XML/1998/namespace}lang"
messages = {m.get(lang): m.text for m in action.findall("message")}
catalogue = lambda name: json.load(open(f"{sys.argv[2]}/messages_{name}.json", encoding="utf-8"))["linux_root_permission"]
expected = {None: "en", "de": "de", "es": "es", "fr": "fr", "ja": "ja", "ko": "ko", "ru": "ru", "zh_CN": "zh_CN",
            "zh_HK": "zh_Hant_HK", "zh_TW": "zh_Hant_HK"}
assert messages == {k: catalogue(v) for k, v in expected.items()}, messages
PY

control="$(dpkg-deb -f "$deb" Depends)"
for needed in libc6 libqt6core6 libqt6sql6-sqlite pkexec fonts-dejavu-core fonts-noto-cjk fonts-symbola; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$control" || fail "Depends lacks $needed: $control"
done
dpkg-deb -e "$deb" "$work/control"
grep -q 'corvantisService" stop uninstall' "$work/control/postrm" || fail "postrm stops the helper"
grep -q 'rm -rf "$folder"' "$work/control/postrm" || fail "postrm removes the service folder"
sh -n "$work/control/postrm" && sh -n "$work/control/prerm" || fail "maintainer scripts"

recorded="$(cut -d' ' -f1 "$root/usr/share/corvantis-vpn/corvantisService.sha256")"
actual="$(sha256sum "$root/usr/lib/corvantis-vpn/corvantisService" | cut -d' ' -f1)"
[ "$recorded" = "$actual" ] || fail "the installed helper is not the recorded one"

if [ "$failures" -gt 0 ]; then
  echo "package: $failures check(s) failed" >&2
  exit 1
fi
echo "package: $(wc -l <"$work/files") files, every check passed"
