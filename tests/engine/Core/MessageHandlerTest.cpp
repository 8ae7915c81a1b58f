#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	// Records which listener got a message of kind K, in call order.
	template <class K>
	struct Recorder
	{
		std::vector<int>* calls;
		void First(typename K::Argument) { calls->push_back(1); }
		void Second(typename K::Argument) { calls->push_back(2); }
		void Third(typename K::Argument) { calls->push_back(3); }
	};

	template <class K>
	class MessageKindTest : public ::testing::Test
	{
	};

	using AllKinds = ::testing::Types<CloseMsg, ActivateMsg, SetFocusMsg, SetCursorMsg, QueryScreenSizeMsg, ToggleFullscreenMsg,
		RenderDeviceResetMessage, DeviceArrivalMsg, DeviceRemovalMsg, MouseMoveMsg, MouseDownMsg, MouseUpMsg, MouseDoubleClickMsg,
		MouseWheelMsg, KeyDownMsg, KeyUpMsg, CharMsg, SysKeyDownMsg, SysKeyUpMsg, AllowModuleUpdateMsg, SetTickSpeedMsg,
		PerformFrameStepMsg>;
	TYPED_TEST_SUITE(MessageKindTest, AllKinds);
}

TYPED_TEST(MessageKindTest, DeliversToActionsInRegistrationOrderOnce)
{
	using K = TypeParam;
	MessageHandler handler;
	std::vector<int> calls;
	Recorder<K> recorder{&calls};

	K message;
	handler.Send(message);
	EXPECT_TRUE(calls.empty());

	MessageRegisterContext context(handler);
	K::Register(context, bind<&Recorder<K>::Second>(&recorder));
	K::Register(context, bind<&Recorder<K>::First>(&recorder));
	K::Register(context, bind<&Recorder<K>::Third>(&recorder));
	K::Register(context, bind<&Recorder<K>::Second>(&recorder));
	// A memorised kind answers every registration at once with its last value.
	const std::vector<int> replayed = K::MEMORIZE ? std::vector<int>{2, 1, 3, 2} : std::vector<int>{};
	EXPECT_EQ(calls, replayed);

	calls.clear();
	handler.Send(message);
	EXPECT_EQ(calls, (std::vector<int>{2, 1, 3}));

	calls.clear();
	K::Unregister(handler, bind<&Recorder<K>::First>(&recorder));
	K::Unregister(handler, bind<&Recorder<K>::First>(&recorder));
	handler.Send(message);
	EXPECT_EQ(calls, (std::vector<int>{2, 3}));
}

TEST(MessageHandlerTest, KindIdsFollowTheHandlersOrder)
{
	MessageHandler handler;
	EXPECT_EQ(CloseMsg::GetStaticType(), 0);
	EXPECT_EQ(ActivateMsg::GetStaticType(), 1);
	EXPECT_EQ(QueryScreenSizeMsg::GetStaticType(), 4);
	EXPECT_EQ(RenderDeviceResetMessage::GetStaticType(), 6);
	EXPECT_EQ(MouseMoveMsg::GetStaticType(), 9);
	EXPECT_EQ(CharMsg::GetStaticType(), 16);
	EXPECT_EQ(PerformFrameStepMsg::GetStaticType(), 21);
	EXPECT_GE(MessageTypeSupplier::GetNumTypes(), 22);
}

namespace
{
	struct Payloads
	{
		MouseMoveMsg move;
		KeyDownMsg key;
		MouseWheelMsg wheel;
		CharMsg character;
		MouseDownMsg down;
		void OnMove(MouseMoveMsg message) { move = message; }
		void OnKey(KeyDownMsg message) { key = message; }
		void OnWheel(MouseWheelMsg message) { wheel = message; }
		void OnChar(CharMsg message) { character = message; }
		// Each action gets its own copy: a change here is seen by nobody else.
		void OnDownAndChange(MouseDownMsg message)
		{
			down = message;
			message.button = 99;
		}
		void OnDown(MouseDownMsg message) { down = message; }
	};
}

TEST(MessageHandlerTest, ActionsReceiveTheSentFields)
{
	MessageHandler handler;
	MessageRegisterContext context(handler);
	Payloads payloads;
	MouseMoveMsg::Register(context, bind<&Payloads::OnMove>(&payloads));
	KeyDownMsg::Register(context, bind<&Payloads::OnKey>(&payloads));
	MouseWheelMsg::Register(context, bind<&Payloads::OnWheel>(&payloads));
	CharMsg::Register(context, bind<&Payloads::OnChar>(&payloads));
	MouseDownMsg::Register(context, bind<&Payloads::OnDownAndChange>(&payloads));
	MouseDownMsg::Register(context, bind<&Payloads::OnDown>(&payloads));

	handler.Send(MouseMoveMsg(-3, 640));
	handler.Send(KeyDownMsg(0x41, true));
	handler.Send(MouseWheelMsg(-30.0f));
	handler.Send(CharMsg(u'\u00e9'));
	handler.Send(MouseDownMsg(2));

	EXPECT_EQ(payloads.move.x, -3);
	EXPECT_EQ(payloads.move.y, 640);
	EXPECT_EQ(payloads.key.key, 0x41);
	EXPECT_TRUE(payloads.key.repeat);
	EXPECT_FLOAT_EQ(payloads.wheel.delta, -30.0f);
	EXPECT_EQ(payloads.character.character, u'\u00e9');
	EXPECT_EQ(payloads.down.button, 2);
}

namespace
{
	struct CloseVoter
	{
		bool vote;
		void OnClose(CloseMsg& message) { message.allow = vote; }
	};
	struct Bystander
	{
		int seen = 0;
		void OnClose(CloseMsg&) { ++seen; }
	};
}

TEST(MessageHandlerTest, LastListenerDecidesWhetherCloseIsAllowed)
{
	struct Case
	{
		std::vector<bool> votes;
		bool allowed;
	};
	const Case cases[] = {
		{{}, true},
		{{false}, false},
		{{true, false}, false},
		{{false, true}, true},
	};
	for (const Case& test : cases)
	{
		MessageHandler handler;
		MessageRegisterContext context(handler);
		std::vector<CloseVoter> voters;
		voters.reserve(test.votes.size());
		Bystander bystander;
		CloseMsg::Register(context, bind<&Bystander::OnClose>(&bystander));
		for (bool vote : test.votes)
		{
			voters.push_back({vote});
			CloseMsg::Register(context, bind<&CloseVoter::OnClose>(&voters.back()));
		}
		CloseMsg close;
		handler.Send(close);
		EXPECT_EQ(close.allow, test.allowed) << test.votes.size() << " votes";
		EXPECT_EQ(bystander.seen, 1);
	}
}

namespace
{
	struct Screen
	{
		void OnQuery(QueryScreenSizeMsg& message)
		{
			message.width = 1920;
			message.height = 1080;
		}
	};
}

TEST(MessageHandlerTest, ScreenSizeQueryCarriesTheAnswerBack)
{
	MessageHandler handler;
	QueryScreenSizeMsg unanswered;
	handler.Send(unanswered);
	EXPECT_EQ(unanswered.width, 0);
	EXPECT_EQ(unanswered.height, 0);

	Screen screen;
	QueryScreenSizeMsg::Register(MessageRegisterContext(handler), bind<&Screen::OnQuery>(&screen));
	QueryScreenSizeMsg answered;
	handler.Send(answered);
	EXPECT_EQ(answered.width, 1920);
	EXPECT_EQ(answered.height, 1080);
}

namespace
{
	struct LateListener
	{
		std::vector<bool> focus;
		std::vector<bool> active;
		std::vector<bool> allowed;
		std::vector<float> speed;
		void OnFocus(SetFocusMsg message) { focus.push_back(message.focused); }
		void OnActivate(ActivateMsg message) { active.push_back(message.active); }
		void OnAllow(AllowModuleUpdateMsg message) { allowed.push_back(message.allowed); }
		void OnSpeed(SetTickSpeedMsg message) { speed.push_back(message.speed); }

		void RegisterAll(MessageRegisterContext context)
		{
			SetFocusMsg::Register(context, bind<&LateListener::OnFocus>(this));
			ActivateMsg::Register(context, bind<&LateListener::OnActivate>(this));
			AllowModuleUpdateMsg::Register(context, bind<&LateListener::OnAllow>(this));
			SetTickSpeedMsg::Register(context, bind<&LateListener::OnSpeed>(this));
		}
	};
}

TEST(MessageHandlerTest, MemorisedKindsReplayTheLastValueToLateActions)
{
	{
		MessageHandler handler;
		MessageRegisterContext context(handler);
		LateListener early;
		early.RegisterAll(context);
		// Before anything was sent the initial values are replayed.
		EXPECT_EQ(early.focus, (std::vector<bool>{true}));
		EXPECT_EQ(early.active, (std::vector<bool>{true}));
		EXPECT_EQ(early.allowed, (std::vector<bool>{true}));
		EXPECT_EQ(early.speed, (std::vector<float>{1.0f}));

		handler.Send(SetFocusMsg(false));
		handler.Send(ActivateMsg(false));
		handler.Send(AllowModuleUpdateMsg(false));
		handler.Send(SetTickSpeedMsg(256.0f));
		EXPECT_EQ(early.speed, (std::vector<float>{1.0f, 256.0f}));

		LateListener late;
		late.RegisterAll(context);
		EXPECT_EQ(late.focus, (std::vector<bool>{false}));
		EXPECT_EQ(late.active, (std::vector<bool>{false}));
		EXPECT_EQ(late.allowed, (std::vector<bool>{false}));
		EXPECT_EQ(late.speed, (std::vector<float>{256.0f}));

		// Registering again replays once more but delivers only once.
		SetFocusMsg::Register(context, bind<&LateListener::OnFocus>(&late));
		EXPECT_EQ(late.focus, (std::vector<bool>{false, false}));
		handler.Send(SetFocusMsg(true));
		EXPECT_EQ(late.focus, (std::vector<bool>{false, false, true}));
	}

	// The values outlive the handler.
	MessageHandler next;
	LateListener fresh;
	fresh.RegisterAll(MessageRegisterContext(next));
	EXPECT_EQ(fresh.active, (std::vector<bool>{false}));
	EXPECT_EQ(fresh.speed, (std::vector<float>{256.0f}));

	// Put the process-wide values back for other tests.
	next.Send(SetFocusMsg(true));
	next.Send(ActivateMsg(true));
	next.Send(AllowModuleUpdateMsg(true));
	next.Send(SetTickSpeedMsg(1.0f));
}

namespace
{
	struct AreaHandler final : UserMessageHandler
	{
		AreaHandler(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
		~AreaHandler() override { journal.push_back("delete " + name); }
		void OnRegisterMessages(MessageRegisterContext context) override
		{
			journal.push_back("register " + name);
			KeyUpMsg::Register(context, bind<&AreaHandler::OnKeyUp>(this));
		}
		void OnKeyUp(KeyUpMsg) { journal.push_back("key " + name); }

		std::string name;
		std::vector<std::string>& journal;
	};
}

TEST(MessageHandlerTest, OwnsUserHandlersAndDeletesThemNewestFirst)
{
	std::vector<std::string> journal;
	{
		MessageHandler handler;
		for (const char* name : {"input", "gui"})
		{
			vl::sys::Pointer<UserMessageHandler> area = vl::sys::makePointer<AreaHandler>(name, journal);
			handler.RegisterUserMessageHandler(std::move(area));
			EXPECT_FALSE(area);
		}
		vl::sys::Pointer<UserMessageHandler> none;
		handler.RegisterUserMessageHandler(std::move(none));
		handler.Send(KeyUpMsg(13));
	}
	EXPECT_EQ(journal, (std::vector<std::string>{"register input", "register gui", "key input", "key gui", "delete gui",
						   "delete input"}));
}
