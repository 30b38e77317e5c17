/*
 * Keeps one snapshot of entries, ticked row numbers and the batch flag, and paints it row by row.
 * setState compares a new snapshot with the stored one and sends the narrowest model signal that
 * covers the difference, and the view then has the delegate paint the rows concerned. The delegate
 * reads text and ticks through data(), but takes the batch flag straight from the model.
 * RuleListBox uses deleteRect for its hit test too, so the drawn icon and the place that reacts to
 * a tap move together.
 */
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_model.h"

#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
const QString kDeleteIcon = QStringLiteral("rule_list/delete.svg");
}  // namespace

// Ticks are row numbers, not entries. They are stored as given and not shifted when a row is
// inserted, so the caller must pass numbers that fit the new list.
void RuleListModel::setState(const QStringList &entries, const QList<int> &ticked, bool batch) {
    const QSet<int> tickedSet(ticked.cbegin(), ticked.cend());
    // Going from [b, c] to [a, b, c] passes: the size is 2 + 1 and mid(1) gives [b, c]. Going from
    // an empty list to a single entry passes too, as mid(1) is then empty.
    if (entries.size() == entries_.size() + 1 && entries.mid(1) == entries_) {
        beginInsertRows({}, 0, 0);
        entries_ = entries;
        ticked_ = tickedSet;
        batch_ = batch;
        endInsertRows();
        // The row above the old first one gets its divider; ticks stay where they were.
        if (entries_.size() > 1) emit dataChanged(index(0), index(int(entries_.size()) - 1));
        return;
    }
    if (entries != entries_) {
        beginResetModel();
        entries_ = entries;
        ticked_ = tickedSet;
        batch_ = batch;
        endResetModel();
        return;
    }
    // An identical snapshot ends here without a signal, so repeated updates cost no repaint.
    if (tickedSet == ticked_ && batch == batch_) return;
    ticked_ = tickedSet;
    batch_ = batch;
    if (!entries_.isEmpty()) emit dataChanged(index(0), index(int(entries_.size()) - 1));
}

int RuleListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant RuleListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    if (role == Qt::DisplayRole) return entries_.at(index.row());
    if (role == TickedRole) return ticked_.contains(index.row());
    return {};
}

// The centring uses the row height without the divider: with du() leaving numbers unchanged, the
// tick starts (57 - 20) / 2 = 18 pixels below the row's top.
QRect RuleListDelegate::tickRect(const QRect &row) {
    const int side = du(kIconSide);
    return QRect(row.left() + du(kPadding), row.top() + (du(kRowHeight) - side) / 2, side, side);
}

QRect RuleListDelegate::deleteRect(const QRect &row) {
    const int side = du(kIconSide);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from 0 to
    // 299 the icon starts at 299 - 16 - 20 + 1 = 264 and ends at 283, which leaves 16 pixels free.
    return QRect(row.right() - du(kPadding) - side + 1, row.top() + (du(kRowHeight) - side) / 2, side, side);
}

void RuleListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // The cast is unchecked, so this delegate needs a view whose model is the RuleListModel
    // itself, not a proxy over it.
    const auto *model = static_cast<const RuleListModel *>(index.model());
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), du(kRowHeight));
    int textLeft = row.left() + du(kPadding);
    int textRight = row.right() - du(kPadding);
    if (model->isBatch()) {
        paintTickMark(*painter, QRectF(tickRect(row)), index.data(RuleListModel::TickedRole).toBool());
        textLeft = tickRect(row).right() + du(12);
    } else {
        const QRect icon = deleteRect(row);
        painter->drawImage(icon, OVAssets::render(OVImgUtils::svgImgName(kDeleteIcon), QSizeF(icon.size()),
                                                  painter->device()->devicePixelRatioF(), tokens.color_text_8()));
        textRight = icon.left() - du(12);
    }
    QFont font = option.font;
    font.setPixelSize(sp(15));
    painter->save();
    painter->setFont(font);
    painter->setPen(tokens.color_text_1());
    const QRect textBox(textLeft, row.top(), textRight - textLeft, row.height());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideMiddle, textBox.width()));
    // The divider fills the extra height that sizeHint adds below the row proper. The last row
    // reserves that height too but leaves it unpainted.
    if (index.row() + 1 < model->rowCount()) {
        painter->fillRect(QRect(row.left() + du(kPadding), row.bottom() + 1, row.width() - 2 * du(kPadding), kDivider),
                          tokens.color_border_2());
    }
    painter->restore();
}

QSize RuleListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return QSize(option.rect.width(), du(kRowHeight) + kDivider);
}

}  // namespace ov

#include "moc_rule_list_model.cpp"
