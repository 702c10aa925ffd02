/*
 * Shows the two electrode schemes on a stacked widget: page 0 is 12 leads and page 1 is the Nehb
 * scheme, each a drawn chest with electrode marks beside its placement text, and the radio buttons
 * switch the page. Execute skips the dialog when the configuration turns it off. Otherwise it
 * loads the examination to preselect its scheme and, only on "Продолжить", stores the "don't show"
 * choice and writes back a scheme that differs from the stored one. Cancelling changes nothing.
 */
#include "fExamLeads.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "dmExam.h"
#include "kv_config.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace kv {
namespace {

// Placement text of the 12-lead page; SchemePage turns its "\r\n" breaks into "\n" before the
// label shows it.
const char* const kText12 =
    "Электроды конечностей:\r\n"
    "  R (красный) - правая подмышечная область (в третьем-четвертом межреберье по средней подмышечной линии);\r\n"
    "  L (желтый ) - левая подмышечная область (в третьем-четвертом межреберье по средней подмышечной линии);\r\n"
    "  F (зеленый) - на уровне левой реберной дуги по соответствующей средней подмышечной линии;\r\n"
    "  N (черный ) - на уровне правой реберной дуги по соответствующей средней подмышечной линии.\r\n"
    "\r\n"
    "Грудные электроды:\r\n"
    "  C1 (красный) - 4-е межреберье справа от грудины;\r\n"
    "  C2 (желтый ) - 4-е межреберье слева от грудины;\r\n"
    "  C3 (зеленый ) - на половине расстояния между электродами C2 и C4;\r\n"
    "  C4 (коричневый) - 5-е межреберье по левой среднеключичной линии;\r\n"
    "  C5 (черный ) - 5-е межреберье по передней подмышечной линии;\r\n"
    "  C6 (фиолетовый) - 5-е межреберье по средней подмышечной линии;";
const char* const kTextNehb =
    "Электроды конечностей:\r\n"
    "R (красный) - во втором межреберье у правого края грудины;\r\n"
    "L (желтый) - на уровне верхушечного толчка по левой задней подмышечной линии (позиция С7);\r\n"
    "F (зеленый) - на область верхушечного толчка (позиция С4);\r\n"
    "N (черный ) - произвольно.";

// One electrode mark: the label drawn under the circle, the circle's centre and its fill colour.
struct TElectrode {
  const char* Name;
  QPointF At;  // in a 400 x 480 picture; the patient faces the viewer (his right on the left)
  QColor Color;
};

// The chest seen from the front with its ribs, sternum and the electrodes.
QPixmap ChestPicture(const std::vector<TElectrode>& electrodes) {
  // A fixed 400 x 480 pixmap, so the coordinates each page passes in land on the same anatomy; the
  // label shows it at this natural size.
  QPixmap pm(400, 480);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The torso outline is symmetric about x = 200: each left point, e.g. (40, 110), has its mirror
  // (360, 110) on the right.
  QPainterPath torso;
  torso.moveTo(150, 20);
  torso.cubicTo(120, 60, 60, 60, 40, 110);
  torso.lineTo(55, 300);
  torso.cubicTo(70, 380, 80, 430, 90, 470);
  torso.lineTo(310, 470);
  torso.cubicTo(320, 430, 330, 380, 345, 300);
  torso.lineTo(360, 110);
  torso.cubicTo(340, 60, 280, 60, 250, 20);
  torso.closeSubpath();
  p.setPen(QPen(QColor(150, 110, 90), 2));
  p.setBrush(QColor(250, 228, 210));
  p.drawPath(torso);
  // Clavicles, sternum and ribs.
  p.setPen(QPen(QColor(200, 170, 150), 2));
  // The two clavicles run outward from either side of the sternum's top at y = 95.
  p.drawLine(QPointF(195, 95), QPointF(95, 85));
  p.drawLine(QPointF(205, 95), QPointF(305, 85));
  // The sternum is a rounded bar 24 pixels wide centred on x = 200, from x = 188 to x = 212.
  p.drawRoundedRect(QRectF(188, 95, 24, 190), 8, 8);
  // Seven ribs 32 pixels apart, at y = 120, 152 … 312. Each pair starts just outside the sternum
  // (x = 186 and 214) and curves 50 pixels down. Their ends move 2 pixels inward per rib, so the
  // lowest (i = 6) ends at x = 82 and x = 318.
  for (int i = 0; i < 7; ++i) {
    const double y = 120 + i * 32;
    QPainterPath rib;
    rib.moveTo(186, y);
    rib.cubicTo(150, y + 5, 90, y + 20, 70 + i * 2, y + 50);
    rib.moveTo(214, y);
    rib.cubicTo(250, y + 5, 310, y + 20, 330 - i * 2, y + 50);
    p.drawPath(rib);
  }
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(13);
  p.setFont(f);
  // Electrodes are drawn after the chest so they lie on top. Each label is centred in a 60 x 18
  // box starting 10 pixels below the centre, just under the circle of radius 9.
  for (const TElectrode& e : electrodes) {
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(e.Color);
    p.drawEllipse(e.At, 9, 9);
    p.setPen(Qt::black);
    p.drawText(QRectF(e.At.x() - 30, e.At.y() + 10, 60, 18), Qt::AlignCenter, QString::fromUtf8(e.Name));
  }
  return pm;
}

// Fill colours of the electrode circles, shared by both pages.
const QColor kRed(220, 30, 30), kYellow(240, 210, 0), kGreen(30, 160, 60), kBlack(20, 20, 20),
    kBrown(130, 80, 30), kViolet(130, 40, 170);

// Builds one page with the picture on the left and the text taking the spare width. The text label
// is handed back through the reference, so the dialog keeps it as lblText12 or lblTextNehb. Object
// names join the prefix with "Picture" or "Text", e.g. "page12Text".
QWidget* SchemePage(QWidget* parent, const QPixmap& picture, QLabel*& text, const char* body, const char* name) {
  auto* page = new QWidget(parent);
  auto* pic = new QLabel(page);
  pic->setPixmap(picture);
  pic->setObjectName(QString::fromLatin1(name) + "Picture");
  pic->setAccessibleName("Схема расположения электродов");
  text = new QLabel(QString::fromUtf8(body).replace("\r\n", "\n"), page);
  text->setObjectName(QString::fromLatin1(name) + "Text");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* l = new QHBoxLayout(page);
  l->addWidget(pic);
  l->addWidget(text, 1);
  return page;
}

}  // namespace

// Without a parent the dialog is parented to DialogOwner(), which is also the window it is centred
// over at the end.
TExamLeadsF::TExamLeadsF(bool nehb, QWidget* parent) : QDialog(parent ? parent : DialogOwner()) {
  setObjectName("ExamLeadsF");
  setWindowTitle(QString::fromUtf8("Схема наложения электродов"));
  lblHeading = new QLabel("Для проведения обследования выбрана следующая схема наложения электродов:", this);
  lblHeading->setObjectName("lblHeading");
  rb12Leads = new QRadioButton("12 отведений ЭКГ", this);
  rb12Leads->setObjectName("rb12Leads");
  rb12Leads->setAccessibleName("12 отведений ЭКГ");
  rbNehb = new QRadioButton("3-осевая система Неба", this);
  rbNehb->setObjectName("rbNehb");
  rbNehb->setAccessibleName("3-осевая система Неба");
  stPages = new QStackedWidget(this);
  stPages->setObjectName("stPages");
  // Added first, so it is index 0; the toggle handlers and the index chosen at the end rely on
  // this order.
  stPages->addWidget(SchemePage(this,
                                ChestPicture({{"R", {45, 165}, kRed},
                                              {"L", {355, 165}, kYellow},
                                              {"F", {318, 360}, kGreen},
                                              {"N", {82, 360}, kBlack},
                                              {"C1", {176, 222}, kRed},
                                              {"C2", {224, 222}, kYellow},
                                              {"C3", {248, 244}, kGreen},
                                              {"C4", {272, 266}, kBrown},
                                              {"C5", {305, 270}, kBlack},
                                              {"C6", {336, 274}, kViolet}}),
                                lblText12, kText12, "page12"));
  stPages->addWidget(SchemePage(this,
                                ChestPicture({{"R", {176, 128}, kRed},
                                              {"L", {360, 266}, kYellow},
                                              {"F", {272, 266}, kGreen},
                                              {"N", {120, 420}, kBlack}}),
                                lblTextNehb, kTextNehb, "pageNehb"));
  chkDontShow = new QCheckBox(QString::fromUtf8(kDontShowText), this);
  chkDontShow->setObjectName("chkDontShow");
  chkDontShow->setAccessibleName("Больше не отображать этот диалог");
  btnOk = new QPushButton("Продолжить", this);
  btnOk->setObjectName("btnOk");
  btnOk->setAccessibleName("Продолжить");
  btnOk->setToolTip("Приступить к обследованию с использованием выбранной схемы");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Отменить", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName("Отменить");
  btnCancel->setToolTip("Вернуться к заполнению карточки нового обследования");

  auto* l = new QVBoxLayout(this);
  l->addWidget(lblHeading);
  auto* radios = new QHBoxLayout;
  radios->addWidget(rb12Leads);
  radios->addWidget(rbNehb);
  radios->addStretch(1);
  l->addLayout(radios);
  l->addWidget(stPages, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(chkDontShow);
  b->addStretch(1);
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  l->addLayout(b);
  resize(1029, 602);

  // Checking one radio button unchecks the other, so both handlers fire. Only the one turned on
  // switches the page.
  connect(rb12Leads, &QRadioButton::toggled, this, [this](bool on) {
    if (on) stPages->setCurrentIndex(0);
  });
  connect(rbNehb, &QRadioButton::toggled, this, [this](bool on) {
    if (on) stPages->setCurrentIndex(1);
  });
  // The operator's action is logged before the dialog closes.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnOk);
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });
  (nehb ? rbNehb : rb12Leads)->setChecked(true);
  // Sets the page directly as well, so it matches the preselected scheme without relying on the
  // toggle handlers.
  stPages->setCurrentIndex(nehb ? 1 : 0);
  // Centres on the owner using the size set by resize above; with no parent the position is left
  // to Qt.
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
}

bool TExamLeadsF::NehbChosen() const { return rbNehb->isChecked(); }

// The checkbox is inverted: checked means ShowLeadSelectForm becomes false. Without a loaded
// configuration nothing is stored.
void TExamLeadsF::ApplyDontShow() const {
  if (gKVConfig) gKVConfig->ShowLeadSelectForm = !chkDontShow->isChecked();
}

bool TExamLeadsF::Execute(int32_t examId) {
  // With the dialog switched off the examination may start at once, and its stored scheme is
  // neither loaded nor changed.
  if (gKVConfig && !gKVConfig->ShowLeadSelectForm) return true;
  // The examination may fail to load. The dialog then opens on 12 leads, and no scheme is written
  // back.
  std::unique_ptr<TEntityExam> exam = TExamDM::Load(examId);
  TExamLeadsF f(exam && exam->NehbMode);
  if (f.exec() != QDialog::Accepted) return false;  // a cancelled dialog changes no setting
  f.ApplyDontShow();
  // Written only when the operator changed the scheme, and then through UpdateLight.
  if (exam && f.NehbChosen() != exam->NehbMode) {
    exam->NehbMode = f.NehbChosen();
    TExamDM::UpdateLight(*exam);
  }
  return true;
}

}  // namespace kv
