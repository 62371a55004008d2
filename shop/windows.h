// The thirteen windows of the program, created once in a fixed order and living until the
// end. Windows reach one another's published operations through this registry.
#pragma once

class TForm1;
class TFormClProsm;
class TForm3;
class TFormCass;
class TForm5;
class TPasswordDlg;
class TDataDlg;
class TFormClient;
class TFormProg;
class TFormHit;
class TFormHistory;
class TFormSkidka;
class TForm2;

namespace shop {

struct Windows {
  TForm1* Form1 = nullptr;
  TFormClProsm* FormClProsm = nullptr;
  TForm3* Form3 = nullptr;
  TFormCass* FormCass = nullptr;
  TForm5* Form5 = nullptr;
  TPasswordDlg* PasswordDlg = nullptr;
  TDataDlg* DataDlg = nullptr;
  TFormClient* FormClient = nullptr;
  TFormProg* FormProg = nullptr;
  TFormHit* FormHit = nullptr;
  TFormHistory* FormHistory = nullptr;
  TFormSkidka* FormSkidka = nullptr;
  TForm2* Form2 = nullptr;
};

}  // namespace shop
