/*
 * Builds a JSON array of `count` node objects whose values follow from the index alone, so equal
 * counts give equal lists and runs stay comparable. A count of zero gives an empty array.
 */
#pragma once

// A node list of any length, shaped like the service's: every field present.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace ov::bench {

inline QJsonArray serviceNodes(int count) {
    static const char *const countries[] = {"hk", "jp", "sg", "kr", "de", "gb", "fr", "nl", "us", "ca", "br", "au"};
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        // The 12 is the length of the table above and must change with it.
        const QString country = QString::fromLatin1(countries[i % 12]);
        const QString ip = QStringLiteral("10.%1.%2.%3_anytls_443_%4").arg(i / 65536).arg(i / 256 % 256).arg(i % 256).arg(country);
        // Node 0 alone has type 1. Delays run from 40 to 239 and then repeat, so node 205 has 45.
        nodes.append(QJsonObject{{"area", "Area " + QString::number(i % 4)},
                                 {"country", country},
                                 {"fromType", "1"},
                                 {"city", "City " + QString::number(i)},
                                 {"ip", ip},
                                 {"countryName", "Country " + country},
                                 {"type", i == 0 ? "1" : "0"},
                                 {"nodeType", "0"},
                                 {"port", 443},
                                 {"functionType", "1,4"},
                                 {"delayImg", "new_node_list/net_signal_good.svg"},
                                 {"countryImg", "assets/country_flag/" + country.toUpper() + ".png"},
                                 {"delay", 40 + i % 200},
                                 {"streamingNUM", 0},
                                 {"functionTypeImgs", QJsonArray{}}});
    }
    return nodes;
}

}  // namespace ov::bench
