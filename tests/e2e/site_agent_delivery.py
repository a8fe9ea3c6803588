"""The test site's delivery of scripts to page agents, without a program: a script
handed to a poll that the page never received (the engine cancels a page's requests
when a navigation of the window starts) is handed again, and a poll that a newer one
of the same page replaced takes none. Run by ctest as e2e_site_agent_delivery."""
import threading
import unittest
from unittest import mock

import e2e_site
from e2e_site import SiteState


class Delivery(unittest.TestCase):

    def setUp(self):
        self.state = SiteState()
        self.assertIsNone(self.state.poll("page", "http://site/", True, 1))

    def wait_polls(self, count):
        with self.state.cond:
            self.assertTrue(self.state.cond.wait_for(lambda: self.state.agents["page"].polls == count, 10))

    def test_a_script_the_page_did_not_receive_is_handed_again(self):
        job = self.state.submit("page", "one")
        self.assertEqual(self.state.poll("page", "http://site/", True, 1, received=0)["id"], job)
        # The page's next poll names no script: the one handed was lost on the way.
        self.assertEqual(self.state.poll("page", "http://site/", True, 1, received=0)["id"], job)
        # Received now: not handed a third time.
        self.assertIsNone(self.state.poll("page", "http://site/", True, 1, received=job))

    def test_lost_scripts_keep_their_order_before_newer_ones(self):
        first = self.state.submit("page", "one")
        self.state.poll("page", "http://site/", True, 1)
        second = self.state.submit("page", "two")
        handed = [self.state.poll("page", "http://site/", True, 1, received=0)["id"],
                  self.state.poll("page", "http://site/", True, 1, received=first)["id"]]
        self.assertEqual(handed, [first, second])

    # Polls held long enough that only a script, or a newer poll, ends them.
    @mock.patch.object(e2e_site, "POLL_HOLD_SECONDS", 60)
    def test_a_replaced_poll_takes_no_script(self):
        answers = {}

        def poll(name):
            answers[name] = self.state.poll("page", "http://site/", True, 1)

        # The page gave up on the old poll (cancelled) and polls again while the
        # server still holds the old one.
        old = threading.Thread(target=poll, args=("old",))
        old.start()
        self.wait_polls(2)
        new = threading.Thread(target=poll, args=("new",))
        new.start()
        self.wait_polls(3)
        job = self.state.submit("page", "one")
        old.join(30)
        new.join(30)
        self.assertIsNone(answers["old"])
        self.assertEqual(answers["new"]["id"], job)


if __name__ == "__main__":
    unittest.main()
