#include "engine/Render/BaseRenderView.h"

#include "engine/Render/Stage.h"

namespace vl::render
{
	BaseRenderView::~BaseRenderView() = default;

	void BaseRenderView::CheckResize(math::Vector2<int> size)
	{
		if (size.x == 0 || size.y == 0 || size == GetSize())
			return;
		Resize(size);
	}

	sys::Pointer<Stage> BaseRenderView::CreateStage(bool sorted) const
	{
		sys::Pointer<Stage> stage = sys::makePointer<Stage>(sorted);
		stage->SetViewport(GetSize());
		return stage;
	}
}
