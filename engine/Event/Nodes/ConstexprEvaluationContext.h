#pragma once
// What a node folded at compile time works with: the constant values of its
// attributes (from the command's own values, broken-out constants, or the
// folded results of the commands that feed it), the list its results go to,
// and the unit's compiler messages. One context per evaluated command; the
// caller reads the results and the error flag afterwards (no results: the
// node is not folded).

#include "engine/Core/Enum.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vl::event
{
	class RuntimeCommand;
	class UnitRecord;

	class ConstexprEvaluationContext : public BaseCompilationContext
	{
	public:
		using Results = sys::Vector<core::Variable, std::uint8_t>;

		// The state (the unit's record: its constants and messages) is not owned.
		ConstexprEvaluationContext(UnitRecord& state, const RuntimeCommand& command) noexcept;
		ConstexprEvaluationContext(const ConstexprEvaluationContext&) = delete;
		ConstexprEvaluationContext& operator=(const ConstexprEvaluationContext&) = delete;

		// Queries. A view points into storage of the state or the command and
		// stays valid while the command is evaluated.

		// With `excludeIndirectObjects`, a non-null predefined object or one of
		// an indirect type is no constant: it is resolved only at run time.
		std::optional<core::ConstVariableView> QueryAttributeValue(std::uint8_t slot, bool excludeIndirectObjects = false) const;
		std::optional<std::array<core::ConstVariableView, 1>> QueryAttributeValues1() const { return QueryFirstAttributes<1>(); }
		std::optional<std::array<core::ConstVariableView, 2>> QueryAttributeValues2() const { return QueryFirstAttributes<2>(); }
		std::optional<std::array<core::ConstVariableView, 3>> QueryAttributeValues3() const { return QueryFirstAttributes<3>(); }
		std::optional<sys::Vector<core::ConstVariableView, std::uint8_t>> QueryAllAttributeValues() const;

		// Attribute i read as the i-th type; nothing as soon as one is not constant.
		template <class... Ts>
		std::optional<std::tuple<Ts...>> QueryAttributeValuesAs() const
		{
			std::tuple<std::optional<Ts>...> values;
			bool complete = true;
			[&]<std::size_t... Is>(std::index_sequence<Is...>)
			{
				((complete = complete && (std::get<Is>(values) = QueryAttributeValueAs<Ts>(static_cast<std::uint8_t>(Is))).has_value()), ...);
			}(std::index_sequence_for<Ts...>{});
			if (!complete)
				return std::nullopt;
			return std::apply([](auto&... held) { return std::tuple<Ts...>(std::move(*held)...); }, values);
		}

		template <class T>
		std::optional<T> QueryAttributeValueAs(std::uint8_t slot) const
		{
			const std::optional<core::ConstVariableView> view = QueryAttributeValue(slot, false);
			if (!view)
				return std::nullopt;
			return readAs<T>(*view);
		}

		bool HasAttribute(std::uint8_t slot) const noexcept { return slot < GetNumAttributes(); }
		bool HasResults() const noexcept { return !m_vResults.IsEmpty(); }
		const Results& GetResults() const noexcept { return m_vResults; }
		Results TakeResults() noexcept { return std::move(m_vResults); }
		bool HasError() const noexcept { return m_hasError; }

		// Results: each replaces the whole list.

		void ReturnValues(Results&& values) noexcept { m_vResults = std::move(values); }
		void ReturnVariable(const core::Variable& value);
		void ReturnVariableView(core::ConstVariableView view);
		// False (results untouched) when the attribute has no constant.
		bool ReturnAttributeValue(std::uint8_t slot = 0);
		void ReturnByte(std::uint8_t value) { ReturnVariable(core::Variable::FromValue(value)); }
		void ReturnInt(std::int32_t value) { ReturnVariable(core::Variable::FromValue(value)); }
		void ReturnFloat(float value) { ReturnVariable(core::Variable::FromValue(value)); }
		void ReturnBool(bool value) { ReturnVariable(core::Variable::FromValue(value)); }
		void ReturnEnum(const core::Enum& value);

		// Messages: they leave the results alone; an error sets the error flag.

		void ReportError(CompileError error, sys::WStringView text);
		void ReportErrorAt(CompileError error, const impl::CompilerMessagePinTarget& location, sys::WStringView text);
		// An error located at one attribute of the evaluated command.
		void ReportAttributeError(CompileError error, std::uint8_t slot, sys::WStringView text);
		void ReportWarning(CompileWarning warning, sys::WStringView text);

	private:
		template <std::size_t N>
		std::optional<std::array<core::ConstVariableView, N>> QueryFirstAttributes() const
		{
			std::array<core::ConstVariableView, N> views;
			for (std::uint8_t slot = 0; slot < N; ++slot)
			{
				const std::optional<core::ConstVariableView> view = QueryAttributeValue(slot, false);
				if (!view)
					return std::nullopt;
				views[slot] = *view;
			}
			return views;
		}

		// Plain numbers are read from their bytes (a Float read as int gives its
		// bits); a narrower stored value is zero-extended.
		template <class T>
		static std::optional<T> readAs(core::ConstVariableView view)
		{
			if constexpr (std::is_same_v<T, core::ConstVariableView>)
				return view;
			else if constexpr (std::is_same_v<T, core::Enum>)
				return view.GetDataPointer() ? std::optional<T>(view.ToEnum()) : std::nullopt;
			else
			{
				static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 4, "read as a plain value of at most 4 bytes");
				if (!view.GetDataPointer())
					return std::nullopt;
				if constexpr (std::is_same_v<T, bool>)
					return *static_cast<const std::uint8_t*>(view.GetDataPointer()) != 0;
				else
				{
					std::uint32_t bits = 0;
					const std::size_t stored = view.GetTypeId().SizeOf();
					std::memcpy(&bits, view.GetDataPointer(), stored != 0 && stored < sizeof(T) ? stored : sizeof(T));
					T value;
					std::memcpy(&value, &bits, sizeof(T));
					return value;
				}
			}
		}

		UnitRecord* m_pState;
		Results m_vResults;
		bool m_hasError = false;
	};

	namespace impl
	{
		// Folds the command when its entry may be folded: a result without an
		// error becomes the command's evaluated returns in the state. True when folded.
		bool evaluateConstexprCommand(UnitRecord& state, const RuntimeCommand& command);
	}
}
