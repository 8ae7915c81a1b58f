#include "engine/Game/BaseGameExtention.h"

namespace vl::game
{
	BaseGameExtention::~BaseGameExtention() = default;

	void BaseGameExtention::SetGame(const Game&) {}

	void BaseGameExtention::OnPreLoad() {}

	void BaseGameExtention::OnPreLoadBinary(file::InFileStream&) {}

	void BaseGameExtention::OnPostLoadBinary(file::InFileStream&) {}

	void BaseGameExtention::OnPreSaveBinary(file::OutFileStream&, core::BuildTarget) const {}

	void BaseGameExtention::OnPostSaveBinary(file::OutFileStream&, core::BuildTarget) const {}
}
