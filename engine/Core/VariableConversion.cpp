// Variable::ConvertToType: when the data changes the type of a script
// variable, attribute or local, the value it holds is carried over instead of
// thrown away. Single values go through their storage text (VariableText.h),
// so the parsers decide what survives; arrays convert element by element.
// Every pair of types has an outcome: nothing here fails.

#include "engine/Core/ArrayView.h"
#include "engine/Core/Log.h"
#include "engine/Core/Object.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"

#include <string>
#include <utility>

namespace vl::core
{
	void Variable::ConvertToType(TypeId target)
	{
		const TypeId own = m_type;
		if (own == target)
			return;

		if (own.IsValid() && own.AsPlainType() == target.AsPlainType())
		{
			// Only the sub-type differs (object kinds use it).
			if (own.IsArray())
			{
				// An object array is emptied, whether its elements would fit or not.
				ArrayView(ToView()).Clear();
			}
			else if (own.GetType() == VariableType::Object)
			{
				void*& slot = *static_cast<void**>(m_pData);
				const Object object(slot, own);
				// A SELF reference stands for whatever the variable's type says.
				const std::uint16_t subType = object.IsSelf() ? own.GetSubType() : object.GetDynamicSubType();
				if (!isCompatibleDueToSubtype(own.GetId(), target.GetSubType(), subType))
				{
					object.Release();
					slot = nullptr;
				}
			}
			m_type = target;
			return;
		}

		if (!own.IsValid() || !target.IsValid())
		{
			*this = Variable(target);
			return;
		}

		if (own.IsArray() && target.IsArray())
		{
			// The new array is complete before it replaces the value, so a failure
			// on the way leaves the old value in place.
			Variable converted(target);
			const ArrayView to(converted.ToView());
			const ConstArrayView from(ToView());
			to.Reserve(from.Size());
			for (const ConstVariableView element : from)
			{
				Variable item(element);
				item.ConvertToType(to.GetElementTypeId());
				to.PushBackMove(std::move(item));
			}
			*this = std::move(converted);
			return;
		}

		if (!own.IsArray() && !target.IsArray())
		{
			const std::u16string text = ToView().ToString(false);
			*this = stringToVariable(target, text, VariableParseContext());
			return;
		}

		Log::Warning(nullptr, "Converting variable of type '{0}' to '{1}' just lost all its value (conversion not possible).", own.ToString(),
					 target.ToString());
		*this = Variable(target);
	}
}
