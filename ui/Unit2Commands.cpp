#include "Unit2.h"

// Placeholder: the pane commands are being written.
void TpairSift::connectCommands() {}
void TpairSift::BitBtn1Click() {}
void TpairSift::BitBtn4Click() {}
void TpairSift::BitBtn12Click() {}
void TpairSift::BitBtn13Click() {}
void TpairSift::BitBtn20Click() {}
void TpairSift::BitBtn21Click() {}
void TpairSift::BitBtn2Click() {}
void TpairSift::BitBtn5Click() {}
void TpairSift::BitBtn6Click() {}
void TpairSift::BitBtn7Click() {}
void TpairSift::BitBtn8Click() {}
void TpairSift::BitBtn14Click() {}
void TpairSift::BitBtn15Click() {}
void TpairSift::BitBtn16Click() {}
void TpairSift::BitBtn17Click() {}
void TpairSift::BitBtn18Click() {}
