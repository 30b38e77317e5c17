#!/usr/bin/env python3
"""Generates the message catalogue `S` and the compiled-in catalogue tables.

Usage:
    generate_messages.py --out DIR [--define NAME=VALUE ...] messages_en.json [messages_xx.json ...]

Each data file is named messages_<registry name>.json ("messages_zh_Hant_HK.json") and holds one
JSON object, UTF-8, from message key to entry. An entry is
  - a fixed text: "OK";
  - a builder of one argument: {"message": "Delete {count} items"}; the placeholder appears
    exactly once, "{{" and "}}" stand for literal braces. English also gives the argument's type,
    "int" (a whole number, written in plain decimal digits) or "text": {"message": ..., "type": "int"};
  - a plural over a count: {"plural": {"zero": ..., "one": ..., "two": ..., "few": ..., "many": ...,
    "other": ...}}, "other" required.
Texts are taken byte for byte (never trimmed or normalised). "${NAME}" inside a text is replaced by
the value given with --define NAME=VALUE; any other "${" is an error.

English (messages_en.json) defines the keys. The build fails, naming the file and the key, on
invalid JSON, a duplicate key, a key that English lacks, an entry whose kind or argument differs
from English, a malformed placeholder or plural, or two equal connection-state texts.

C++ names: a key is used as it stands, except a key that is a C++ keyword or holds "__": its runs
of "_" are collapsed to one and one "_" is appended ("or" -> or_(), "community__channel" ->
community_channel_()).

Output (only files whose content changed are rewritten): orvane/generated/s.h, s.cpp,
message_keys.h, messages_<name>.cpp per catalogue, messages_all.cpp.
"""

import argparse
import json
import os
import re
import sys

KEY_RE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
NAME_RE = re.compile(r"^[a-z]{2,3}(_[A-Za-z0-9]+)*$")
FILE_RE = re.compile(r"^messages_(.+)\.json$")
PLACEHOLDER_RE = re.compile(r"\$\{[A-Za-z_][A-Za-z0-9_]*\}|\{\{|\}\}|\{([A-Za-z_][A-Za-z0-9_]*)\}|\{|\}")
DEFINE_RE = re.compile(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}")
PLURAL_FORMS = ("zero", "one", "two", "few", "many", "other")
ARG_TYPES = ("int", "text")
STATUS_KEYS = ("home_connect", "home_connected", "home_connecting", "home_disconnecting")
# Static members of S that no key may shadow.
S_MEMBERS = {"current", "load", "currentLocaleName", "S"}
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq
""".split())


class DataError(Exception):
    """A fault in a data file; the message names the file and, where there is one, the key."""

    def __init__(self, path, key, text):
        where = os.path.basename(path) + (f": key '{key}'" if key else "")
        super().__init__(f"{where}: {text}")


def cpp_name(key):
    if key in CPP_KEYWORDS or "__" in key:
        return re.sub(r"_+", "_", key) + "_"
    return key


def _no_duplicates(path):
    def hook(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                raise DataError(path, k, "the key appears twice")
            seen[k] = v
        return seen
    return hook


def substitute(path, key, text, defines):
    def repl(m):
        name = m.group(1)
        if name not in defines:
            raise DataError(path, key, f"'${{{name}}}' has no value (pass --define {name}=...)")
        return defines[name]
    out = DEFINE_RE.sub(repl, text)
    # A "${" left over is a token the pattern did not accept.
    if "${" in DEFINE_RE.sub("", text):
        raise DataError(path, key, "malformed '${...}' token")
    return out


def split_builder(path, key, message):
    """Returns (placeholder, before, after) of a builder text with exactly one placeholder."""
    names, pieces, current = [], [], []
    pos = 0
    for m in PLACEHOLDER_RE.finditer(message):
        current.append(message[pos:m.start()])
        token = m.group(0)
        if token.startswith("${"):
            current.append(token)  # replaced by substitute() afterwards
        elif token == "{{":
            current.append("{")
        elif token == "}}":
            current.append("}")
        elif m.group(1):
            names.append(m.group(1))
            pieces.append("".join(current))
            current = []
        else:
            raise DataError(path, key, f"unmatched '{token}' in the builder text (write '{token * 2}' for a literal brace)")
        pos = m.end()
    current.append(message[pos:])
    pieces.append("".join(current))
    if len(names) != 1:
        raise DataError(path, key, f"a builder text needs exactly one placeholder, found {len(names)}")
    return names[0], pieces[0], pieces[1]


def parse_entry(path, key, value, defines, is_english):
    if isinstance(value, str):
        return {"kind": "text", "text": substitute(path, key, value, defines)}
    if not isinstance(value, dict):
        raise DataError(path, key, "an entry is a text, a builder object or a plural object")
    if "message" in value:
        allowed = {"message", "type"}
        extra = set(value) - allowed
        if extra:
            raise DataError(path, key, f"unknown field(s) {sorted(extra)} in a builder")
        message = value["message"]
        if not isinstance(message, str):
            raise DataError(path, key, "'message' must be a text")
        arg_type = value.get("type")
        if is_english and arg_type not in ARG_TYPES:
            raise DataError(path, key, f"an English builder names its argument type: \"type\": one of {list(ARG_TYPES)}")
        if arg_type is not None and arg_type not in ARG_TYPES:
            raise DataError(path, key, f"'type' must be one of {list(ARG_TYPES)}")
        name, before, after = split_builder(path, key, message)
        return {"kind": "builder", "arg": name, "type": arg_type,
                "before": substitute(path, key, before, defines),
                "after": substitute(path, key, after, defines)}
    if "plural" in value:
        if set(value) != {"plural"}:
            raise DataError(path, key, "a plural object holds only 'plural'")
        forms = value["plural"]
        if not isinstance(forms, dict):
            raise DataError(path, key, "'plural' must be an object of forms")
        unknown = set(forms) - set(PLURAL_FORMS)
        if unknown:
            raise DataError(path, key, f"unknown plural form(s) {sorted(unknown)}")
        if "other" not in forms:
            raise DataError(path, key, "a plural needs the 'other' form")
        for form, text in forms.items():
            if not isinstance(text, str):
                raise DataError(path, key, f"plural form '{form}' must be a text")
        return {"kind": "plural", "forms": {f: substitute(path, key, t, defines) for f, t in forms.items()}}
    raise DataError(path, key, "an object entry holds 'message' (builder) or 'plural'")


def load_catalogue(path, defines, english):
    base = os.path.basename(path)
    m = FILE_RE.match(base)
    if not m or not NAME_RE.match(m.group(1)):
        raise DataError(path, None, "a data file is named messages_<registry name>.json, e.g. messages_zh_CN.json")
    name = m.group(1)
    try:
        with open(path, encoding="utf-8") as f:
            raw = json.load(f, object_pairs_hook=_no_duplicates(path))
    except UnicodeDecodeError as e:
        raise DataError(path, None, f"not UTF-8: {e}")
    except json.JSONDecodeError as e:
        raise DataError(path, None, f"invalid JSON: {e.msg} at line {e.lineno}, column {e.colno}")
    if not isinstance(raw, dict):
        raise DataError(path, None, "the file must hold one JSON object")
    is_english = english is None
    entries = {}
    for key, value in raw.items():
        if not KEY_RE.match(key):
            raise DataError(path, key, "a key is made of ASCII letters, digits and '_' and starts with a letter")
        if not is_english and key not in english["entries"]:
            raise DataError(path, key, "the key is not in messages_en.json")
        entry = parse_entry(path, key, value, defines, is_english)
        if not is_english:
            ref = english["entries"][key]
            if entry["kind"] != ref["kind"]:
                raise DataError(path, key, f"is a {entry['kind']} but English has a {ref['kind']}")
            if entry["kind"] == "builder":
                if entry["arg"] != ref["arg"]:
                    raise DataError(path, key, f"the placeholder is '{{{entry['arg']}}}' but English has '{{{ref['arg']}}}'")
                if entry["type"] is not None and entry["type"] != ref["type"]:
                    raise DataError(path, key, f"the argument type is '{entry['type']}' but English has '{ref['type']}'")
                entry["type"] = ref["type"]
        entries[key] = entry
    return {"name": name, "path": path, "entries": entries}


def check_catalogue(cat, english):
    def status_text(key):
        entry = cat["entries"].get(key) or (english or cat)["entries"].get(key)
        return entry["text"] if entry and entry["kind"] == "text" else None
    seen = {}
    for key in STATUS_KEYS:
        text = status_text(key)
        if text is None:
            raise DataError(cat["path"], key, "a connection-state text must be a fixed text")
        if text in seen:
            raise DataError(cat["path"], key, f"equals the text of '{seen[text]}': the four connection-state texts must differ")
        seen[text] = key


def check_names(english):
    names = {}
    for key in english["entries"]:
        name = cpp_name(key)
        if name in S_MEMBERS:
            raise DataError(english["path"], key, "clashes with a member of S")
        if name in names:
            raise DataError(english["path"], key, f"maps to the C++ name '{name}' of key '{names[name]}'")
        names[name] = key


# ---------------------------------------------------------------------------------------------
# Output

HEADER = "// Generated by orvane/generated/l10n/generate_messages.py from the messages_*.json files. Do not edit.\n"


def cpp_u16(text):
    out = ['u"']
    for ch in text:
        c = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        elif c < 0x20 or c == 0x7F:
            out.append(f"\\{c:03o}")
        elif c <= 0xFFFF:
            out.append(f"\\u{c:04X}")
        else:
            out.append(f"\\U{c:08X}")
    out.append('"sv')
    return "".join(out)


def gen_keys_header(keys):
    lines = [HEADER, "#pragma once\n", "#include <array>", "#include <cstddef>", "#include <cstdint>",
             "#include <string_view>\n", "namespace ov::l10n {\n",
             "// One value per message key, in the order of the catalogue tables.",
             "enum class MessageKey : std::uint16_t {"]
    lines += [f"    {cpp_name(k)}," for k in keys]
    lines += ["};\n", f"inline constexpr std::size_t kMessageKeyCount = {len(keys)};\n",
              "// The message key of each MessageKey value, as the data files spell it.",
              "inline constexpr std::array<std::u16string_view, kMessageKeyCount> kMessageKeyNames = {"]
    lines += [f"    u\"{k}\"," for k in keys]
    lines += ["};\n", "}  // namespace ov::l10n", ""]
    return "\n".join(lines)


def accessor_signature(key, entry, qualified):
    prefix = "S::" if qualified else ""
    name = cpp_name(key)
    if entry["kind"] == "text":
        return f"QString {prefix}{name}() const"
    if entry["kind"] == "plural":
        return f"QString {prefix}{name}(double count) const"
    arg = entry["arg"]
    if entry["type"] == "int":
        return f"QString {prefix}{name}(qint64 {arg}) const"
    return f"QString {prefix}{name}(const QString &{arg}) const"


# Builders that S does not offer (the catalogues still hold them).
NOT_OFFERED = {"version"}


def gen_s_header(english):
    lines = [HEADER, "#pragma once\n", "#include <QString>\n", '#include "orvane/generated/locale.h"\n',
             "namespace ov {\n",
             "// The message catalogue: one accessor per message key, answering in the current language",
             "// and falling back to English key by key. A key that is not a valid C++ name has its runs",
             "// of '_' collapsed and one '_' appended (or -> or_(), community__channel -> community_channel_()).",
             "// Every instance answers alike; use it on the UI thread.",
             "class S {", "public:",
             "    // The current instance. Before the first load every text is its English default.",
             "    static const S &current();",
             "    // Makes the locale current for the whole process and returns the current instance.",
             "    static const S &load(const Locale &locale);",
             "    // \"en_US\" before the first load, then the canonical name of the last loaded locale",
             "    // (\"en\", \"zh_CN\", \"zh_Hant_HK\").",
             "    static QString currentLocaleName();\n"]
    for key, entry in english["entries"].items():
        if key in NOT_OFFERED:
            continue
        lines.append(f"    {accessor_signature(key, entry, False)};")
    lines += ["};\n", "}  // namespace ov", ""]
    return "\n".join(lines)


def gen_s_source(english):
    lines = [HEADER, '#include "orvane/generated/s.h"\n',
             '#include "orvane/generated/composite_message_lookup.h"',
             '#include "orvane/generated/message_keys.h"\n',
             "namespace ov {\n",
             "using l10n::CompositeMessageLookup;", "using l10n::MessageKey;\n",
             "const S &S::current() {", "    static const S instance;", "    return instance;", "}\n",
             "const S &S::load(const Locale &locale) {",
             "    CompositeMessageLookup::shared().load(locale);", "    return current();", "}\n",
             "QString S::currentLocaleName() { return CompositeMessageLookup::shared().currentLocaleName(); }\n"]
    for key, entry in english["entries"].items():
        if key in NOT_OFFERED:
            continue
        sig = accessor_signature(key, entry, True)
        k = f"MessageKey::{cpp_name(key)}"
        if entry["kind"] == "text":
            body = f"return CompositeMessageLookup::shared().text({k});"
        elif entry["kind"] == "plural":
            body = f"return CompositeMessageLookup::shared().plural({k}, count);"
        elif entry["type"] == "int":
            body = f"return CompositeMessageLookup::shared().build({k}, {entry['arg']});"
        else:
            body = f"return CompositeMessageLookup::shared().build({k}, {entry['arg']});"
        lines.append(f"{sig} {{ {body} }}")
    lines += ["", "}  // namespace ov", ""]
    return "\n".join(lines)


def gen_catalogue(cat, keys):
    name = cat["name"]
    lines = [HEADER, "#include <iterator>", "#include <string_view>\n",
             '#include "orvane/generated/message_keys.h"',
             '#include "orvane/generated/message_lookup.h"\n',
             "namespace ov::l10n {", "namespace {\n", "using namespace std::string_view_literals;\n"]
    for key in keys:
        entry = cat["entries"].get(key)
        if entry and entry["kind"] == "plural":
            fields = ", ".join(f".{f} = {cpp_u16(entry['forms'][f]) if f in entry['forms'] else '{}'}" for f in PLURAL_FORMS)
            lines.append(f"constexpr PluralForms kPlural_{cpp_name(key)}{{{fields}}};")
    lines += ["", "constexpr Message kMessages[] = {"]
    for key in keys:
        entry = cat["entries"].get(key)
        if entry is None:
            value = "Message{}"
        elif entry["kind"] == "text":
            value = f"Message::fixed({cpp_u16(entry['text'])})"
        elif entry["kind"] == "builder":
            value = f"Message::builder({cpp_u16(entry['before'])}, {cpp_u16(entry['after'])})"
        else:
            value = f"Message::plural(&kPlural_{cpp_name(key)})"
        lines.append(f"    /* {key} */ {value},")
    lines += ["};", "static_assert(std::size(kMessages) == kMessageKeyCount);\n", "}  // namespace\n",
              f"const MessageLookup &messages_{name}() {{",
              f"    static const MessageLookup lookup(QStringLiteral(\"{name}\"), kMessages);",
              "    return lookup;", "}\n", "}  // namespace ov::l10n", ""]
    return "\n".join(lines)


def gen_registry(names):
    lines = [HEADER, '#include "orvane/generated/message_catalogues.h"\n', "namespace ov::l10n {\n"]
    lines += [f"const MessageLookup &messages_{n}();" for n in names]
    lines += ["", "std::span<const CatalogueLoader> messageCatalogues() {",
              "    static constexpr CatalogueLoader kCatalogues[] = {"]
    lines += [f"        {{u\"{n}\", &messages_{n}}}," for n in names]
    lines += ["    };", "    return kCatalogues;", "}\n",
              "const MessageLookup &englishMessages() { return messages_en(); }\n",
              "}  // namespace ov::l10n", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate(paths, out, defines):
    english_paths = [p for p in paths if os.path.basename(p) == "messages_en.json"]
    if len(english_paths) != 1:
        raise DataError(paths[0] if paths else "messages_en.json", None, "exactly one messages_en.json is required")
    english = load_catalogue(english_paths[0], defines, None)
    check_names(english)
    check_catalogue(english, None)
    catalogues = {"en": english}
    for path in paths:
        if path in english_paths:
            continue
        cat = load_catalogue(path, defines, english)
        if cat["name"] in catalogues:
            raise DataError(path, None, f"a second catalogue named '{cat['name']}'")
        check_catalogue(cat, english)
        catalogues[cat["name"]] = cat
    names = sorted(catalogues)  # registry order: "de", "en", ..., "zh_CN", "zh_Hant_HK"
    keys = list(english["entries"])
    gen = os.path.join(out, "orvane", "generated")
    write_if_changed(os.path.join(gen, "message_keys.h"), gen_keys_header(keys))
    write_if_changed(os.path.join(gen, "s.h"), gen_s_header(english))
    write_if_changed(os.path.join(gen, "s.cpp"), gen_s_source(english))
    write_if_changed(os.path.join(gen, "messages_all.cpp"), gen_registry(names))
    for n in names:
        write_if_changed(os.path.join(gen, f"messages_{n}.cpp"), gen_catalogue(catalogues[n], keys))


def main(argv):
    parser = argparse.ArgumentParser(description="Generates the message catalogue S.")
    parser.add_argument("--out", required=True, help="folder that receives orvane/generated/...")
    parser.add_argument("--define", action="append", default=[], metavar="NAME=VALUE",
                        help="value of a ${NAME} token inside texts")
    parser.add_argument("files", nargs="+", help="messages_<name>.json data files")
    args = parser.parse_args(argv)
    defines = {}
    for d in args.define:
        name, sep, value = d.partition("=")
        if not sep:
            parser.error(f"--define needs NAME=VALUE, got '{d}'")
        defines[name] = value
    try:
        generate(args.files, args.out, defines)
    except DataError as e:
        print(f"generate_messages: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
