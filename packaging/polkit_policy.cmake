# Writes the polkit action of the helper: pkexec shows its message, in the user's language where
# the catalogue has one, when it is run on the installed helper (the action's exec.path).
# Included by the install step with CATALOGUES (the folder of messages_*.json), HELPER (the
# installed helper's path), ICON (the icon's name) and OUTPUT (the file to write) set.

function(xml_escaped out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The catalogue's languages by polkit's locale names; Traditional Chinese serves Taiwan too.
set(languages "de=de" "es=es" "fr=fr" "ja=ja" "ko=ko" "ru=ru" "zh_CN=zh_CN" "zh_Hant_HK=zh_HK" "zh_Hant_HK=zh_TW")
set(key linux_root_permission)

file(READ "${CATALOGUES}/messages_en.json" english)
string(JSON message GET "${english}" ${key})
xml_escaped(message "${message}")
set(messages "      <message>${message}</message>\n")
foreach(pair ${languages})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 catalogue)
  list(GET pair 1 locale)
  file(READ "${CATALOGUES}/messages_${catalogue}.json" texts)
  string(JSON text GET "${texts}" ${key})
  xml_escaped(text "${text}")
  string(APPEND messages "      <message xml:lang=\"${locale}\">${text}</message>\n")
endforeach()
xml_escaped(helper "${HELPER}")

file(WRITE "${OUTPUT}.tmp" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE policyconfig PUBLIC \"-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN\"
 \"http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd\">
<policyconfig>
  <vendor>Corvantis</vendor>
  <vendor_url>https://www.corvantis.com/</vendor_url>
  <icon_name>${ICON}</icon_name>
  <action id=\"com.corvantis.vpn.install-helper\">
      <description>Install the Corvantis VPN helper service</description>
${messages}      <icon_name>${ICON}</icon_name>
      <defaults>
        <allow_any>auth_admin_keep</allow_any>
        <allow_inactive>auth_admin_keep</allow_inactive>
        <allow_active>auth_admin_keep</allow_active>
      </defaults>
      <annotate key=\"org.freedesktop.policykit.exec.path\">${helper}</annotate>
  </action>
</policyconfig>
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
