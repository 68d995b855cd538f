/*
 * A list of the print line styles and the dialog that offers it. Each entry holds only a style
 * number under Qt::UserRole. A delegate paints each entry through DrawItem, which strokes the
 * styled line on the painter through a PainterLineDevice. CLineDlg stacks a prompt, the caption
 * label, the list and OK/Cancel. It exchanges the selected row with m_nStyle and the caption label
 * with m_strCaption.
 */
#include "line_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/ui/painter_line_device.h"
#include "platform/docview/qtext.h"
#include "platform/text/strings.h"

namespace {
constexpr unsigned kPromptText = 33500;  // "Please enter a new print style for"
constexpr unsigned kDialogTitle = 33501;  // "Print style"

class StyleDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // The style number comes from the item's UserRole data, so the entry's text plays no part.
    CLineStyleBox::DrawItem(*p, opt.rect, index.data(Qt::UserRole).toInt(), opt.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every entry has this same size, which is why uniform item sizes can be turned on.
    return QSize(60, CLineStyleBox::kItemHeight);
  }
};
}  // namespace

CLineStyleBox::CLineStyleBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new StyleDelegate(this));
  setUniformItemSizes(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CLineStyleBox::AddStyle(int index) {
  auto* item = new QListWidgetItem(this);
  // Creating the item with the list as parent puts it at the end of the list, and the list owns
  // it.
  item->setData(Qt::UserRole, index);
}

int CLineStyleBox::ItemStyle(int row) const {
  const QListWidgetItem* it = item(row);
  // A row with no item gives -1, the same value m_nStyle uses for no choice.
  return it ? it->data(Qt::UserRole).toInt() : -1;
}

void CLineStyleBox::DrawItem(QPainter& painter, const QRect& rect, int printStyle, bool selected) {
  // Saving and restoring keeps this entry's pen and brush from carrying over to the next entry.
  painter.save();
  painter.fillRect(rect, Qt::white);
  const PrintLineStyle s = PrintLineStyleOf(printStyle);
  PainterLineDevice dc(painter);
  CStyledLine line;
  line.SetStyle(&dc, s.dashStyle, s.width, RGB(0, 0, 0));
  const int y = rect.top() + rect.height() / 2;
  // Inside a path the dashes are only recorded; StrokePath draws them once with the black pen at
  // the style's width.
  line.BeginPath();
  line.MoveTo(rect.left(), y);
  line.LineTo(rect.left() + rect.width(), y);  // to the right edge, exclusive
  line.StrokePath();
  if (selected) {
    painter.setPen(QColor(0, 0, 255));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel on the right and bottom keeps the frame inside the entry.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

CLineDlg::CLineDlg(QWidget* parent) : qv::Dialog(parent), list_(new CLineStyleBox(this)), caption_(new QLabel(this)) {
  setWindowTitle(qv::QStr(qv::LoadString(kDialogTitle)));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(qv::QStr(qv::LoadString(kPromptText)), this));
  lay->addWidget(caption_);
  lay->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK and Cancel go through the qv::Dialog handlers, not straight to accept and reject.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
  lay->addWidget(buttons);
  resize(180, 180);
}

void CLineDlg::DoDataExchange(qv::DataExchange& dx) {
  // The list's row index stands for the style number. This holds because OnInitDialog adds the
  // styles in order 0 to 7.
  qv::DDX_LBIndex(dx, list_, m_nStyle);
  qv::DDX_Text(dx, caption_, m_strCaption);
}

bool CLineDlg::OnInitDialog() {
  // The exchange runs while the list is still empty, so the dialog always
  // opens on the first style, whatever the caller preset.
  qv::Dialog::OnInitDialog();
  // Rows are added in style order, so row i draws style i.
  for (int i = 0; i < kPrintLineStyleCount; ++i) list_->AddStyle(i);
  // Row 0 is selected after the exchange, so style 0 is what OK returns unless the user picks
  // another.
  list_->setCurrentRow(0);
  return true;
}
