/*
 * Joins a builder entry's two static pieces around the argument in a new string.
 */
#include "orvane/generated/message_lookup.h"

namespace ov::l10n {

QString buildText(const Message &builder, QStringView argument) {
    QString result;
    // Reserving the full length up front spares the appends from growing the buffer.
    result.reserve(qsizetype(builder.text.size() + builder.after.size()) + argument.size());
    result.append(reinterpret_cast<const QChar *>(builder.text.data()), qsizetype(builder.text.size()));
    result.append(argument);
    result.append(reinterpret_cast<const QChar *>(builder.after.data()), qsizetype(builder.after.size()));
    return result;
}

}  // namespace ov::l10n
