#!/usr/bin/env python3
"""The generator's checks: every broken data file stops the build with a message that names the
file and, where there is one, the key."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ["OV_L10N_GENERATOR"]
ENGLISH = os.environ["OV_L10N_ENGLISH"]

SMALL_ENGLISH = {
    "common_ok": "OK",
    "home_connect": "TAP TO CONNECT",
    "home_connected": "CONNECTED",
    "home_connecting": "CONNECTING...",
    "home_disconnecting": "DISCONNECTING...",
    "domain_del": {"message": "Delete {count} items", "type": "int"},
    "mineEmail": {"message": "Email: {email}", "type": "text"},
    "hours": {"plural": {"zero": "hour", "one": "hour", "other": "hours"}},
    "or": "or",
}


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content if isinstance(content, str) else json.dumps(content, ensure_ascii=False))
        return path

    def run_generator(self, *files, defines=()):
        args = [sys.executable, GENERATOR, "--out", os.path.join(self.dir.name, "out")]
        for d in defines:
            args += ["--define", d]
        return subprocess.run(args + list(files), capture_output=True, text=True)

    def assertFails(self, result, *fragments):
        self.assertNotEqual(result.returncode, 0, result.stdout)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)

    def test_the_project_catalogues_generate(self):
        folder = os.path.dirname(ENGLISH)
        files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.startswith("messages_") and f.endswith(".json"))
        result = self.run_generator(*files, defines=["WEB_BASE=https://example.test/", "SUPPORT_EMAIL=a@example.test"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(ENGLISH, encoding="utf-8") as f:
            english = json.load(f)
        self.assertEqual(len(english), 440)
        self.assertEqual(sum(isinstance(v, dict) for v in english.values()), 10)

    def test_a_small_catalogue_generates_with_mapped_names(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"domain_del": {"message": "{count} Elemente löschen"}, "home_connect": "VERBINDEN"})
        result = self.run_generator(en, de)
        self.assertEqual(result.returncode, 0, result.stderr)
        gen = os.path.join(self.dir.name, "out", "orvane", "generated")
        with open(os.path.join(gen, "s.h"), encoding="utf-8") as f:
            header = f.read()
        self.assertIn("QString or_() const;", header)
        self.assertIn("QString domain_del(qint64 count) const;", header)
        self.assertIn("QString mineEmail(const QString &email) const;", header)
        self.assertIn("QString hours(double count) const;", header)
        with open(os.path.join(gen, "messages_de.cpp"), encoding="utf-8") as f:
            self.assertIn('Message::builder(u""sv, u" Elemente l\\u00F6schen"sv)', f.read())
        with open(os.path.join(gen, "messages_all.cpp"), encoding="utf-8") as f:
            registry = f.read()
        self.assertLess(registry.index('u"de"'), registry.index('u"en"'))

    def test_invalid_json(self):
        en = self.write("messages_en.json", '{"common_ok": "OK",}')
        self.assertFails(self.run_generator(en), "messages_en.json", "invalid JSON", "line 1")

    def test_a_key_that_english_lacks(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"common_okk": "OK"})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "'common_okk'", "not in messages_en.json")

    def test_a_builder_placeholder_that_differs_from_english(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"domain_del": {"message": "{n} Elemente löschen"}})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "'domain_del'", "{n}", "{count}")

    def test_a_builder_where_english_has_a_fixed_text(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"common_ok": {"message": "OK {count}"}})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "'common_ok'", "English has a text")

    def test_a_builder_without_exactly_one_placeholder(self):
        for message in ("Delete items", "Delete {count} of {count}", "Delete {count} items }"):
            en = self.write("messages_en.json", dict(SMALL_ENGLISH, domain_del={"message": message, "type": "int"}))
            self.assertFails(self.run_generator(en), "messages_en.json", "'domain_del'")

    def test_an_english_builder_without_its_argument_type(self):
        en = self.write("messages_en.json", dict(SMALL_ENGLISH, domain_del={"message": "Delete {count} items"}))
        self.assertFails(self.run_generator(en), "messages_en.json", "'domain_del'", "type")

    def test_a_plural_without_other(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"hours": {"plural": {"one": "Stunde"}}})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "'hours'", "'other'")

    def test_two_equal_connection_state_texts(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"home_connect": "VERBINDEN", "home_connecting": "VERBINDEN"})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "'home_connecting'", "'home_connect'")

    def test_a_state_text_equal_to_the_english_fallback_of_another(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        de = self.write("messages_de.json", {"home_connect": "CONNECTED"})
        self.assertFails(self.run_generator(en, de), "messages_de.json", "must differ")

    def test_a_duplicate_key(self):
        en = self.write("messages_en.json", '{"common_ok": "OK", "common_ok": "Okay"}')
        self.assertFails(self.run_generator(en), "messages_en.json", "'common_ok'", "twice")

    def test_a_token_without_value(self):
        en = self.write("messages_en.json", dict(SMALL_ENGLISH, common_ok="Visit ${WEB_BASE}"))
        self.assertFails(self.run_generator(en), "messages_en.json", "'common_ok'", "WEB_BASE")
        result = self.run_generator(en, defines=["WEB_BASE=https://example.test/"])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_key_that_is_not_a_name(self):
        en = self.write("messages_en.json", dict(SMALL_ENGLISH, **{"common-ok": "OK"}))
        self.assertFails(self.run_generator(en), "messages_en.json", "'common-ok'")

    def test_two_keys_with_the_same_cpp_name(self):
        en = self.write("messages_en.json", dict(SMALL_ENGLISH, **{"a__b": "x", "a_b_": "y"}))
        self.assertFails(self.run_generator(en), "messages_en.json", "a_b_")

    def test_a_badly_named_file(self):
        en = self.write("messages_en.json", SMALL_ENGLISH)
        other = self.write("texts_de.json", {})
        self.assertFails(self.run_generator(en, other), "texts_de.json", "messages_<registry name>.json")


if __name__ == "__main__":
    unittest.main()
