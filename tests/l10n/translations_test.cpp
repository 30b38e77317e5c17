// The German, Spanish, French, Japanese, Korean and Russian catalogues through S: builders,
// plurals, keys each one leaves to English, and the rows whose exact characters code relies on.
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "orvane/generated/message_catalogues.h"
#include "orvane/generated/message_keys.h"
#include "orvane/generated/s.h"

using namespace ov;
using namespace ov::l10n;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Switches the current locale of the whole program to a bare language and returns the S to read
// from. Because the switch is global, finish reading one language, or copy its strings, before
// calling this for another.
const S &use(const char *language) {
    return S::load({language, std::nullopt, std::nullopt});
}

// The web base that the English texts spell out ("https://host/").
QString webBase() {
    // Loads English as a side effect, so callers must select their own language again afterwards.
    const QString hint = use("en").login_create_account_hint();
    return hint.mid(hint.indexOf("Visit: ") + 7);
}

struct LanguageCase {
    const char *language;
    const char *locale;
    const char *domainDel12;
    const char *domainDelDec3;
    const char *ipDelDec2;
    const char *limit3;
    const char *mineId42;
    const char *email;
    const char *inviter;
};

// Punctuation differs between rows on purpose of the comparison: the ID label has a full-width
// colon in Spanish, French, Japanese and Korean but an ASCII one in German and Russian. The French
// domain question has a no-break space before its question mark, written as an escape so that it
// can be seen, while the French IP question has an ordinary space.
const LanguageCase kLanguages[] = {
    {"de", "de-DE", "12 Elemente löschen", "Möchten Sie 3 Domains löschen?", "Möchten Sie wirklich 2 IP(s) löschen?",
     "Sie haben das maximale Geräte-Limit für Ihr VPN-Konto erreicht (3 Geräte). Um fortzufahren, deaktivieren Sie "
     "bitte ein Gerät.",
     "ID: 42", "E-Mail: a@b.c", "Einlader:bob"},
    {"es", "es", "Eliminar 12 elementos", "¿Seguro que quieres eliminar 3 dominios?", "¿Seguro que deseas eliminar 2 IP?",
     "Has alcanzado el límite máximo de dispositivos para tu cuenta VPN (3 dispositivos). Para continuar usando, por "
     "favor desactiva un dispositivo.",
     "ID：42", "Correo: a@b.c", "Invitado por: bob"},
    {"fr", "fr", "Supprimer 12 éléments", "Êtes-vous sûr de vouloir supprimer 3 domaines\u00A0?",
     "Voulez-vous vraiment supprimer 2 IP ?",
     "Vous avez atteint la limite maximale de dispositifs pour votre compte VPN (3 appareils). Pour continuer à "
     "utiliser, veuillez désactiver un appareil.",
     "ID：42", "Courriel: a@b.c", "Parrain :bob"},
    {"ja", "ja", "12 件削除", "3 件のドメインを削除してもよろしいですか？", "2件のIPを削除してもよろしいですか？",
     "あなたのVPNアカウントの最大デバイス制限に達しました (3 デバイス)。続行するには、1台のデバイスを非アクティブにしてください。",
     "ID：42", "メールアドレス: a@b.c", "招待者：bob"},
    {"ko", "ko", "12개 항목 삭제", "3개의 도메인을 삭제하시겠습니까?", "2개의 IP를 삭제하시겠습니까?",
     "VPN 계정의 최대 장치 제한(3대)에 도달했습니다. 계속 사용하려면 하나의 장치를 닫으십시오", "ID：42", "이메일: a@b.c",
     "추천인: bob"},
    {"ru", "ru", "Удалить 12 элементов", "Вы уверены, что хотите удалить 3 доменов?",
     "Вы действительно хотите удалить 2 IP-адрес(ов)?",
     "Вы достигли максимального количества устройств для вашей учетной записи VPN (3 устройств). Для продолжения "
     "использования, пожалуйста, отключите одно устройство.",
     "ID: 42", "Эл. почта: a@b.c", "Пригласил: bob"},
};

TEST(Translations, BuildersLocaleAndConnectionStates) {
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(c.language);
        const S &s = use(c.language);
        // A bare language code is reported back unchanged. It need not equal locale(), which is a
        // text from the catalogue: for German the one is "de" and the other "de-DE".
        EXPECT_EQ(S::currentLocaleName(), c.language);
        EXPECT_EQ(s.locale(), c.locale);
        EXPECT_EQ(s.local(), c.language);
        EXPECT_EQ(s.domain_del(12), u(c.domainDel12));
        EXPECT_EQ(s.domain_del_dec(3), u(c.domainDelDec3));
        EXPECT_EQ(s.ip_del_dec(2), u(c.ipDelDec2));
        EXPECT_EQ(s.home_connecting_limit("3"), u(c.limit3));
        EXPECT_EQ(s.mineId("42"), u(c.mineId42));
        EXPECT_EQ(s.mineEmail("a@b.c"), u(c.email));
        EXPECT_EQ(s.shareInputInvitationCode_after("bob"), u(c.inviter));
        const QStringList states{s.home_connect(), s.home_connected(), s.home_connecting(), s.home_disconnecting()};
        // Duplicates collapse in the set, so fewer than four means that two connection states
        // would look the same to the user.
        EXPECT_EQ(QSet<QString>(states.begin(), states.end()).size(), 4);
        EXPECT_EQ(s.applicationName(), "Corvantis VPN");
    }
}

// Keys a catalogue lacks show their English text, never an empty one.
TEST(Translations, LackedKeysShowEnglish) {
    // Each row holds a pointer to an S method, so a key that is renamed or removed breaks the
    // build instead of silently dropping out of the table. The rows mirror the gaps that the
    // coverage test lists for these languages; Spanish has none.
    struct Case {
        const char *language;
        QString (S::*text)() const;
        const char *english;
    };
    const Case cases[] = {
        {"de", &S::no_more_data, "No More Data"},
        {"fr", &S::common_cipied, "Copied"},
        {"fr", &S::servers, "Servers"},
        {"ja", &S::common_cipied, "Copied"},
        {"ko", &S::common_cipied, "Copied"},
        {"ko", &S::refresh_qrcode, "Refresh the QR code"},
        {"ko", &S::scan_qrcode_success, "Scan Code Successfully"},
        {"ru", &S::mdmerror,
         "This device is managed by an organization’s MDM. VPN is disabled. Please contact your administrator for help"},
    };
    for (const Case &c : cases) {
        // The outer parentheses are needed because a call binds tighter than the .* operator.
        EXPECT_EQ((use(c.language).*c.text)(), u(c.english)) << c.language;
    }
    // Spanish and Japanese do translate the key that German lacks, so the fallback is decided for
    // each language and key, not for a key everywhere.
    EXPECT_EQ(use("es").no_more_data(), "No hay más datos");
    EXPECT_EQ(use("ja").no_more_data(), u("これ以上データはありません"));
}

TEST(Translations, PluralsFollowEachLanguagesRules) {
    struct Case {
        const char *language;
        QList<double> counts;
        const char *hours;
        const char *peoples;
    };
    // In Russian a count is "one" when it ends in 1 but not in 11: 21 and 101 take the first form,
    // 11 and 111 do not. Counts that the rule calls "few" or "many", such as 2 and 5, show the
    // same text as 1.5, which is "other". Zero shows the singular in German and Spanish but not in
    // Russian. In French 2 gives the same word as 1 because the texts are equal, and a million, a
    // "many" count in newer CLDR data, must not lead to an empty text.
    const Case cases[] = {
        {"ru", {1, 21, 101, 31}, "час", "человек"},
        {"ru", {0, 2, 5, 11, 12, 111, 1.5}, "часов", "люди"},
        {"ru", {3, 11}, "часов", "люди"},
        {"de", {0, 1}, "hour", "ppl"},
        {"de", {2, 24}, "hours", "ppl"},
        {"es", {0, 1}, "hora", "ppl"},
        {"es", {2, 1000000, 2.5}, "horas", "ppl"},
        {"fr", {0, 1, 2, 1000000}, "heure", "les gens"},
        {"ja", {0, 1, 5}, "時間", "人"},
        {"ko", {0, 1, 5}, "시간", "사람"},
    };
    for (const Case &c : cases) {
        const S &s = use(c.language);
        for (double count : c.counts) {
            EXPECT_EQ(s.hours(count), u(c.hours)) << c.language << " " << count;
            EXPECT_EQ(s.peoples(count), u(c.peoples)) << c.language << " " << count;
        }
    }
}

TEST(Translations, InvisibleAndSurroundingCharactersStay) {
    // The zero-width space cannot be seen in an editor, so it is built from its code and added to
    // the expected text instead of being typed into it.
    const QChar zeroWidth(0x200B);
    EXPECT_EQ(use("de").shareExclusive(), u("Kostenloses Premium") + zeroWidth);
    EXPECT_EQ(use("de").sharePageTitle(), u("Einladen & Belohnung") + zeroWidth);
    for (const char *language : {"ja", "ko"}) {
        const QString exclusive = use(language).shareExclusive();
        // size() counts UTF-16 units: seven for the text and one for the zero-width space. Losing
        // the invisible character would give 7.
        EXPECT_EQ(exclusive.size(), 8) << language;
        EXPECT_EQ(exclusive.back(), zeroWidth) << language;
    }
    // Other languages do not have the character, so it belongs to single rows and must not be
    // added to, or removed from, all of them.
    EXPECT_FALSE(use("es").shareExclusive().contains(zeroWidth));
    EXPECT_FALSE(use("ru").sharePageTitle().contains(zeroWidth));

    // Leading and trailing spaces are part of these rows, so trimming texts when the catalogues
    // are generated or loaded would fail here.
    EXPECT_EQ(use("es").retry_title(), u(" Expiración del tiempo de espera de red"));
    EXPECT_TRUE(use("es").retry_content().startsWith(" La solicitud"));
    EXPECT_TRUE(use("ru").retry_content().startsWith(u(" Время ожидания")));
    EXPECT_EQ(use("ja").ip_anomaly_alert(), u(" IP異常警告"));
    EXPECT_EQ(use("ko").retry_title(), u(" 네트워크 시간 초과"));
    EXPECT_EQ(use("ko").detect_anomaly(), u("이상을 감지하다 "));

    // The Korean upgrade title is all in its first half, so "first + space + second" ends with the space.
    const S &ko = use("ko");
    EXPECT_EQ(ko.upgradeDiscoverNewVersion1() + ' ' + ko.upgradeDiscoverNewVersion2(), u("새 버전 발견 "));
    // The two proxy keys have equal texts in Korean and Japanese but different ones in Russian, so
    // they cannot be merged into one key.
    EXPECT_EQ(ko.windows_proxy(), ko.windows_system_proxy());
    EXPECT_EQ(use("ja").windows_proxy(), use("ja").windows_system_proxy());
    EXPECT_NE(use("ru").windows_proxy(), use("ru").windows_system_proxy());
    // The Russian title, unlike the Korean one, has text in its second half too, so the joined
    // line does not end in a space.
    EXPECT_EQ(use("ru").upgradeDiscoverNewVersion1() + ' ' + use("ru").upgradeDiscoverNewVersion2(),
              u("Обнаружена новая версия"));
}

TEST(Translations, DeviceCountJoints) {
    struct Case {
        const char *language;
        const char *line;
    };
    // The test adds nothing but the digit, so the spacing in each line comes from the two
    // catalogue rows. German, for example, has a space on both sides of the 5, Korean and Russian
    // have none, and the French line also ends in a space. A translator who edits one half has to
    // look at the other.
    const Case cases[] = {
        {"de", "Aktuelles Konto unterstützt 5 Geräte zur gleichzeitigen Verbindung"},
        {"es", "La cuenta actual soporta 5 dispositivos para conectar simultáneamente"},
        {"fr", "Le compte actuel prend en charge 5 appareils pour se connecter simultanément "},
        {"ja", "現在のアカウントは 5 デバイスの同時接続をサポート"},
        {"ko", "현재 계정 지원5대기 디바이스 동시 연결"},
        {"ru", "Поддержка текущего аккаунта5Подключено устройств"},
    };
    for (const Case &c : cases) {
        const S &s = use(c.language);
        EXPECT_EQ(s.device_management_subtitle1() + "5" + s.device_management_subtitle2(), u(c.line)) << c.language;
    }
}

TEST(Translations, HelpDescriptionsKeepTheirBullets) {
    struct Case {
        const char *language;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"de", "⦁ Beschreibung: ", "\n⦁ Empfohlenes Szenario: "},
        {"es", "⦁ Descripción: ", "\n⦁ Escenario recomendado: "},
        {"fr", "⦁ Description : ", "\n⦁ Scénario recommandé : "},
    };
    for (const Case &c : cases) {
        const S &s = use(c.language);
        // The four descriptions share one layout: a bullet with its label at the very start, then
        // a second bullet on a new line.
        for (const QString &text : {s.vpn_setting_help_local_dns_desc(), s.vpn_setting_help_remote_dns_desc(),
                                    s.vpn_setting_help_tunmode_desc(), s.vpn_setting_help_direct_app_desc()}) {
            EXPECT_TRUE(text.startsWith(u(c.first))) << text.toStdString();
            // count() rather than contains(), so that a second section that is repeated fails as
            // well as one that is absent.
            EXPECT_EQ(text.count(u(c.second)), 1) << text.toStdString();
        }
    }
    // The cut-off description is checked apart from the four above because its Spanish row begins
    // with two bullets, not one.
    EXPECT_TRUE(use("es").vpn_setting_help_cutoff_desc().startsWith(u("⦁⦁ Descripción: ")));
    EXPECT_TRUE(use("de").vpn_setting_help_cutoff_desc().startsWith(u("⦁ Beschreibung: ")));
}

TEST(Translations, FrenchApostrophes) {
    const S &fr = use("fr");
    // These six texts use the typographic apostrophe U+2019 throughout, and the loop checks both
    // that it is present and that no ASCII one is mixed in.
    for (const QString &text : {fr.backcn_enable_alert_content(), fr.change_email_page_title(),
                                fr.delete_mac_extension(), fr.grpc_protocol_tips(),
                                fr.mac_enable_systemextension_alert(), fr.mac_enable_systemvpn_alert()}) {
        EXPECT_TRUE(text.contains(QChar(0x2019))) << text.toStdString();
        EXPECT_FALSE(text.contains('\'')) << text.toStdString();
    }
    // This row keeps the ASCII apostrophe, so the rule above holds for the listed texts and not
    // for French as a whole. Converting every French apostrophe to one form would break this check
    // or the loop.
    EXPECT_EQ(fr.use_mobile_scan(),
              "Veuillez utiliser l'application Corvantis VPN sur votre appareil mobile pour scanner le QR code");
}

// Each link text ends with the web base and its path, one slash between them; the privacy texts give
// the support address.
TEST(Translations, WebLinksUseTheWebBase) {
    // The base and the address are copied from the English texts before the loop, since each use()
    // inside it replaces the current language.
    const QString base = webBase();
    const QString email = use("en").privacy_policy_item12_content().section(' ', -1);
    // The checks on base and address stop the test, because an empty string would make the
    // endsWith and contains checks below pass for any text.
    ASSERT_TRUE(email.contains('@')) << email.toStdString();
    ASSERT_TRUE(base.startsWith("http")) << base.toStdString();
    ASSERT_TRUE(base.endsWith('/'));
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(c.language);
        const S &s = use(c.language);
        EXPECT_TRUE(s.option_get_help_hint().endsWith(": " + base + "faq"));
        EXPECT_TRUE(s.option_privacy_policy_hint().endsWith(": " + base + "privacyPolicy"));
        EXPECT_TRUE(s.option_terms_of_services_hint().endsWith(": " + base + "cn/terms-of-service"));
        EXPECT_TRUE(s.login_create_account_hint().endsWith(": " + base));
        EXPECT_FALSE(s.option_get_help_hint().contains(base + "/"));
        EXPECT_TRUE(s.privacy_policy_item12_content().endsWith(email));
        // Here the address may stand anywhere in the text, while item 12 has to end with it.
        EXPECT_TRUE(s.privacy_policy_item10_content().contains(email));
    }
    EXPECT_EQ(use("ja").option_get_help_hint(),
              u("お困りですか？Corvantis VPNのサポートリソースにアクセスして、問題や質問を解決しましょう. 訪れる: ") + base + "faq");
    EXPECT_EQ(use("de").option_terms_of_services_hint(),
              u("Lesen Sie die Regeln und Bedingungen für die Nutzung von Corvantis VPN. Besuchen Sie: ") + base +
                  "cn/terms-of-service");
}

// The product is always Corvantis VPN; the Russian sign-up hint reads as one Russian sentence.
TEST(Translations, ProductNameAndMendedRows) {
    for (const LanguageCase &c : kLanguages) {
        const S &s = use(c.language);
        for (const QString &text : {s.vpn_permission_failed(), s.privacy_policy_item1_content(),
                                    s.login_create_account_hint(), s.reinstall_tips(),
                                    s.dns_reset_failed_alert()}) {
            EXPECT_TRUE(text.contains("Corvantis VPN")) << c.language << ": " << text.toStdString();
            // Needed besides the check above, since a text that names the product correctly once
            // and differently elsewhere would pass that one.
            EXPECT_FALSE(text.contains("Brisquell") || text.contains("Quorvex")) << text.toStdString();
        }
    }
    EXPECT_EQ(use("es").vpn_permission_failed(),
              u("No se pudo obtener el permiso de VPN. Por favor, autorice y permita que Corvantis VPN establezca una "
                "conexión VPN."));
    EXPECT_EQ(use("ko").vpn_permission_failed(),
              u("VPN 권한을 얻지 못했습니다. Corvantis VPN이 VPN 연결을 설정할 수 있도록 허용해 주세요."));
    // Both arguments switch the language, Russian in one and English inside webBase(). That works
    // in either order, because C++17 does not interleave function arguments and each one loads its
    // language before it reads.
    EXPECT_EQ(use("ru").login_create_account_hint(),
              u("Зарегистрируйтесь, чтобы пользоваться всеми функциями Corvantis VPN. \nПосетить: ") + webBase());
    // Selects Russian again instead of relying on the line above, which may have left English
    // loaded.
    EXPECT_FALSE(use("ru").login_create_account_hint().contains("Visit"));
    EXPECT_EQ(use("ja").alert_admin_system_extension_rights_macos15(),
              u("設定 -> 一般 -> ログイン項目と拡張 -> 拡張 -> ネットワーク拡張に移動し、Corvantis VPN を許可してから続行してください"));
    // Kept as written: the typos of two connection states and the English units of German hours.
    EXPECT_EQ(use("de").home_connect(), "ZUM VERBINDEN TIPPPEN");
    EXPECT_EQ(use("fr").home_connect(), "SE CONNECTOR");
}

TEST(Translations, QuotedRowsByteForByte) {
    EXPECT_EQ(use("de").alert_admin_rights(),
              u("Corvantis VPN muss ein Hilfsprogramm mit Administratorrechten installieren, andernfalls kann "
                "Corvantis VPN den Systemproxy nicht konfigurieren. Nach der Installation halten Sie den Dienst bitte "
                "in den \"Systemeinstellungen\"->\"Allgemein\"->\"Anmeldeobjekte\"->\"Im Hintergrund erlauben\" "
                "aktiviert. Wenn diese Aufforderung mehrmals erscheint, starten Sie bitte Ihren Computer neu und "
                "versuchen Sie es erneut."));
    // The position of the line break and the space beside it are part of the text: here the space
    // follows the break, in the next row it comes before it, and the Japanese version has none.
    EXPECT_EQ(use("es").account_qr_code_hint(),
              u("Por favor, usa la aplicación móvil Corvantis VPN\n para escanear el código QR"));
    EXPECT_EQ(use("es").login_create_account_hint1(),
              u("Regístrate para disfrutar de todas las funciones de Corvantis VPN. \nUsa la aplicación móvil"));
    // The apostrophe in "l'extension" is the ASCII one, so this text does not belong in the list
    // that the apostrophe test loops over.
    EXPECT_EQ(use("fr").system_failed_reason(),
              u("En raison des restrictions du système, vous devez manuellement accorder à \"Corvantis VPN Tunnel\" "
                "un accès complet au disque avant de pouvoir utiliser l'extension système."));
    EXPECT_EQ(use("ja").account_qr_code_hint(), u("モバイルのCorvantis VPN\nを使用してQRコードをスキャンしてください"));
    EXPECT_EQ(use("ja").home_connecting(), u("接続中..."));
    // The Korean row quotes menu names with single quotes where the German one uses double quotes,
    // and the comparison keeps each as it is.
    EXPECT_EQ(use("ko").alert_admin_rights_update(),
              u("Corvantis VPN는 관리자 권한이 있는 도우미 도구를 업데이트해야 합니다. 그렇지 않으면 Corvantis VPN은 "
                "시스템 프록시를 구성할 수 없습니다. 업그레이드 후에는 '시스템 설정' -> '일반' -> '로그인 항목' -> "
                "'백그라운드에서 허용'에서 서비스를 유지하세요. 이 프롬프트가 여러 번 표시되면 컴퓨터를 다시 시작한 후 "
                "다시 시도하세요."));
    EXPECT_EQ(use("ru").account_qr_code_hint(),
              u("Пожалуйста, используйте мобильное приложение Corvantis VPN\n для сканирования QR-кода"));
    EXPECT_EQ(use("ru").home_disconnecting(), u("Отключение..."));
    // Rows that are the English text in these languages.
    EXPECT_EQ(use("fr").notices_title(), "Notifications");
    EXPECT_EQ(use("ru").smart_mode(), "Smart Mode");
    EXPECT_EQ(use("ko").community_web(), "Official website");
    EXPECT_EQ(use("de").theme_switch_system(), "System");
}

// vip_text_day, which the coverage lists of the six leave unmentioned, is translated in each.
TEST(Translations, RewardUnitIsTranslated) {
    // Copied before the loop, while English is still the current language.
    const QString english = use("en").vip_text_day();
    for (const LanguageCase &c : kLanguages) {
        const QString text = use(c.language).vip_text_day();
        // An empty text would also differ from the English one, so it is ruled out first. The
        // comparison that follows then catches a missing key, because the fallback would return
        // exactly the English text.
        EXPECT_FALSE(text.isEmpty()) << c.language;
        EXPECT_NE(text, english) << c.language;
    }
}

}  // namespace
