#pragma once
// The base of every render view: something that renders a frame into its
// output with an interpolation alpha, has a size and hands out stages to the
// passes that draw for it. Output targets and the view constant buffer join
// it with the renderer proper.

#include "engine/Math/Vector2.h"
#include "sdk/System/Pointer.h"

namespace vl::render
{
	class Stage;

	class BaseRenderView
	{
	public:
		BaseRenderView() noexcept = default;
		BaseRenderView(const BaseRenderView&) = delete;
		BaseRenderView& operator=(const BaseRenderView&) = delete;

		virtual void Resize(math::Vector2<int> size) = 0;
		virtual math::Vector2<int> GetSize() const = 0;
		virtual ~BaseRenderView();

		void Render(double alpha) { OnRender(alpha); }
		// Resizes only for a changed size that is not zero.
		void CheckResize(math::Vector2<int> size);
		// A new stage for a pass of this view.
		sys::Pointer<Stage> CreateStage(bool sorted) const;

	private:
		virtual void OnRender(double alpha) = 0;
	};
}
