#include "datamodule/uDM.h"

#include "datamodule/PlixDBInterface.h"

Tdm::Tdm(TComponent* AOwner) : TComponent(AOwner), FVxOrg(std::make_unique<TPlixDB>("VxOrg")) {}

Tdm::~Tdm() = default;
