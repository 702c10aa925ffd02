/*
 * Builds the help text as HTML and shows it read-only in a text browser with a Close button. The
 * text has three sections: the main menu, the program's files and connecting the devices. Only the
 * files section depends on this installation: the settings file, the log, the database location,
 * the PDF folder and the program folder. HelpHtml is static, and the constructor calls it once to
 * fill the browser.
 */
#include "fHelp.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "dbConnString.h"
#include "kv_config.h"
#include "kv_report_output.h"
#include "kv_paths.h"

namespace kv {

namespace {

// Escapes the path for HTML before wrapping it in <code>, so characters such as & or < in a folder
// name do not break the markup.
QString Code(const std::string& s) { return QStringLiteral("<code>%1</code>").arg(QString::fromStdString(s).toHtmlEscaped()); }

}  // namespace

QString THelpF::HelpHtml() {
  // The settings file the configuration was loaded from, or, without one, the program's own name
  // with ".ini".
  const std::string ini = gKVConfig ? gKVConfig->FileName() : ProgramFileWithExt(".ini");
  // Only where the database lies: the stored string may also carry the user and the password.
  std::string db;
  if (gKVConfig) {
    // The stored string is parsed so that only the file name and server are shown. The user and
    // password it may hold stay out of the help text.
    TFbConnString conn;
    conn.SetSerializedConnString(gKVConfig->GetConnString());
    // A local database shows its file alone. A remote one shows the server name, a colon, then the
    // file path on that server.
    db = conn.GetIsLocal() ? conn.GetDbFileName() : conn.GetServerName() + ":" + conn.GetDbFileName();
  }
  // Where reports really go without a printer: the chosen folder, else the documents folder's one.
  const std::string pdf = QDir::toNativeSeparators(ReportPdfFolder()).toStdString();
  QString h;
  h += QStringLiteral("<h3>Главное меню</h3><ul>"
                      "<li><b>Экг покоя</b> — карточка пациента, схема наложения электродов, запись ЭКГ покоя; "
                      "после записи обследование открывается для просмотра и печати отчета.</li>"
                      "<li><b>Велоэргометрия</b> — карточка пациента, выбор программы нагрузок, схема электродов, "
                      "проверка электрокардиографа и велоэргометра, проба с нагрузкой; после пробы — мастер отчета "
                      "и просмотр обследования.</li>"
                      "<li><b>Картотека</b> — поиск пациентов и обследований, просмотр, печать сохраненных отчетов, "
                      "экспорт и импорт пакетов ZIP (кнопки панели, меню «Обследование», Ctrl+S и Ctrl+O).</li>"
                      "<li><b>Настройки</b> — оборудование, фильтрация, цвета, тревоги, управление обследованием, "
                      "подключение к базе данных.</li>"
                      "<li><b>Завершение работы</b> — закрыть программу.</li></ul>");
  // Arguments fill %1 to %5 in order. The database reads "не задана" when no configuration is
  // loaded, because db then stays empty.
  h += QStringLiteral("<h3>Файлы программы</h3><ul>"
                      "<li>Настройки: %1</li>"
                      "<li>Журнал работы: %2</li>"
                      "<li>База данных: %3</li>"
                      "<li>Отчеты в PDF (когда принтер не установлен): %4</li>"
                      "<li>Шаблоны отчетов: в папке программы %5</li></ul>")
           .arg(Code(ini), Code(ProgramFileWithExt(".log")), Code(db.empty() ? "не задана" : db),
                Code(pdf), Code(GetProgramPath()));
  h += QStringLiteral("<h3>Подключение устройств</h3><ol>"
                      "<li>Подключите электрокардиограф (USB или последовательный порт) и велоэргометр, включите их.</li>"
                      "<li>Откройте <b>Настройки</b>, страницу «Оборудование»: программа сама ищет "
                      "электрокардиограф и велоэргометр на всех портах (кнопки «Обновить») и показывает, "
                      "где их нашла; «OK» запоминает найденные устройства.</li>"
                      "<li>Перед каждым обследованием программа проверяет устройства; если электрокардиограф "
                      "не отвечает, отключите его на пару секунд и включите снова.</li></ol>"
                      "<p>Во время обследования: F2 и F3 — показать или скрыть области усредненных комплексов "
                      "и комплекса отведения (велоэргометрия), F4 — печать ЭКГ, F5 — маркер, "
                      "F6 — успокоение, L — ввод давления, F7 — повторная проверка электрокардиографа.</p>");
  return h;
}

THelpF::THelpF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpF"));
  setWindowTitle(QStringLiteral("Справка"));
  setAccessibleName(windowTitle());
  tbText = new QTextBrowser(this);
  tbText->setObjectName(QStringLiteral("tbText"));
  tbText->setAccessibleName(QStringLiteral("Текст справки"));
  // Built once here, so settings changed while this dialog is open show up only the next time it
  // opens.
  tbText->setHtml(HelpHtml());
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAccessibleName(btnClose->text());
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto* box = new QVBoxLayout(this);
  box->addWidget(tbText, 1);
  box->addLayout(buttons);
  resize(640, 520);
}

// Modal: returns only after the dialog is closed, and the dialog is destroyed on return.
void THelpF::Execute(QWidget* parent) {
  THelpF f(parent);
  f.exec();
}

}  // namespace kv
