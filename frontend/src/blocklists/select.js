// The hidden block-list select that holds the selection for the rest of the main screen, and the
// automatic choice of a list. Choosing goes through the select's change event, which the start
// panel's selection handling listens to.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { byId } from '../app/dom.js';
import { translate } from '../i18n/index.js';

let lastOptions = '';

export const selectedBlocklistId = () => byId('blocklist-select')?.value || null;

// The start panel owns whether the user cleared the choice on purpose.
const deselectedOnPurpose = () => Boolean(hooks.isDeselectedOnPurpose?.());

export function renderBlocklistSelect() {
  const select = byId('blocklist-select');
  if (!select) return;
  const options = [
    ['', translate('selectionPromptOption')],
    ...appData.blocklists.map((list) => [
      list.id,
      `${list.name}${appData.activeBlocks.some((b) => b.blocklistId === list.id) ? translate('runningSuffix') : ''}`,
    ]),
  ];
  const signature = JSON.stringify(options);
  if (signature === lastOptions) return;
  const value = select.value;
  select.replaceChildren(
    ...options.map(([id, text]) => {
      const option = document.createElement('option');
      option.value = id;
      option.textContent = text;
      return option;
    }),
  );
  select.value = options.some(([id]) => id === value) ? value : '';
  lastOptions = signature;
}

export function chooseBlocklist(id) {
  const select = byId('blocklist-select');
  if (!select) return;
  renderBlocklistSelect();
  select.value = id ?? '';
  select.dispatchEvent(new Event('change', { bubbles: true }));
}

export function autoChooseBlocklist() {
  if (selectedBlocklistId() || deselectedOnPurpose()) return;
  const lists = appData.blocklists;
  if (lists.length === 1) {
    chooseBlocklist(lists[0].id);
    return;
  }
  const free = lists.filter((list) => !appData.activeBlocks.some((b) => b.blocklistId === list.id));
  if (lists.length > 1 && free.length === 1) chooseBlocklist(free[0].id);
}
